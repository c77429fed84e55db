object PreviewForm: TPreviewForm
  Left = 192
  Top = 107
  Width = 229
  Height = 330
  Caption = 'PreviewForm'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 16
    Top = 154
    Width = 156
    Height = 124
    AutoSize = True
    Picture = ':/artwork/preview-frame-0.bmp'
  end
  object Image2: TImage
    Left = 42
    Top = 20
    Width = 156
    Height = 124
    AutoSize = True
    Picture = ':/artwork/preview-frame-1.bmp'
  end
end
