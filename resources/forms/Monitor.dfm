object MonitorForm: TMonitorForm
  Left = 0
  Top = 0
  BorderStyle = bsNone
  ClientHeight = 348
  ClientWidth = 659
  Color = clBlack
  Cursor = -1
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object Bevel1: TBevel
    Left = 208
    Top = 104
    Width = 41
    Height = 39
    Shape = bsBox
    Style = bsRaised
  end
  object Bevel2: TBevel
    Left = 284
    Top = 118
    Width = 33
    Height = 23
    Shape = bsBox
    Style = bsRaised
  end
  object Image1: TImage
    Left = 255
    Top = 185
    Width = 19
    Height = 32
    AutoSize = True
    Stretch = True
  end
end
