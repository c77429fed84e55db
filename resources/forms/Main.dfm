object MainForm: TMainForm
  Left = 30
  Top = 182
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
  Hint = 'Click to toggle menu...'
  ShowHint = True
  WindowState = wsMaximized
  OnClick = FormClick
  OnClose = FormClose
  OnCreate = FormCreate
  OnDblClick = FormDblClick
  OnKeyDown = FormKeyDown
  OnMouseMove = FormMouseMove
  OnMouseUp = Image1MouseUp
  OnShow = FormShow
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
    Hint = 'Click to toggle menu...'
    AutoSize = True
    Stretch = True
    OnClick = FormClick
    OnMouseMove = Image1MouseMove
    OnMouseUp = Image1MouseUp
  end
  object File1: TFileListBox
    Left = 6
    Top = 34
    Width = 145
    Height = 319
    ItemHeight = 13
    Mask = '*.jpg;*.bmp;*.wmf;*.jpeg;*.ico;*.emf'
    TabOrder = 0
    Visible = False
    OnListed = File1Listed
  end
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 659
    Height = 31
    Align = alTop
    Caption = ''
    TabOrder = 1
    Visible = False
    OnClick = FormClick
    OnMouseMove = FormMouseMove
    object btnFile: TSpeedButton
      Left = 4
      Top = 4
      Width = 45
      Height = 22
      Hint = 'Change display folders...'
      Caption = '&File'
      OnClick = btnFileClick
      OnMouseMove = FormMouseMove
    end
    object EditTime: TEdit
      Left = 54
      Top = 6
      Width = 27
      Height = 18
      Hint = 'Display time in seconds...'
      AutoSize = False
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -13
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      ReadOnly = True
      TabOrder = 2
      Text = '1'
      OnChange = EditTimeChange
      OnMouseMove = FormMouseMove
    end
    object UpDown1: TUpDown
      Left = 81
      Top = 6
      Width = 15
      Height = 18
      Hint = 'Adjust display time...'
      Associate = EditTime
      Min = 1
      Max = 60
      Position = 1
      TabOrder = 3
      Wrap = False
      OnClick = UpDown1Click
      OnMouseMove = FormMouseMove
    end
    object Label2: TLabel
      Left = 100
      Top = 9
      Width = 12
      Height = 13
      Hint = 'Count down to 0...'
      Alignment = taCenter
      Caption = '30'
      OnMouseMove = FormMouseMove
    end
    object RandomCheckBox: TCheckBox
      Left = 118
      Top = 8
      Width = 93
      Height = 17
      Hint = 'Randomize pictures...'
      Caption = 'Randomize'
      TabOrder = 0
      OnClick = RandomCheckBoxClick
      OnMouseMove = FormMouseMove
    end
    object Frames: TCheckBox
      Left = 196
      Top = 8
      Width = 57
      Height = 17
      Hint = 'Frames on/off...'
      Caption = 'Frames'
      TabOrder = 1
      OnClick = FramesClick
      OnMouseMove = FormMouseMove
    end
    object Player: TMediaPlayer
      Left = 258
      Top = 5
      Width = 169
      Height = 20
      Hint = 'Play Audio CD'#39's...'
      VisibleButtons = [btPlay, btPause, btStop, btNext, btPrev, btEject]
      AutoRewind = False
      DeviceType = dtCDAudio
      Shareable = True
      TabOrder = 4
    end
    object AutoPlay: TCheckBox
      Left = 434
      Top = 8
      Width = 69
      Height = 17
      Hint = 'Auto play on start up...'
      Caption = 'Auto Play'
      TabOrder = 5
      OnClick = AutoPlayClick
      OnMouseMove = FormMouseMove
    end
    object FillScreen: TCheckBox
      Left = 508
      Top = 8
      Width = 69
      Height = 17
      Caption = 'Fill Screen'
      TabOrder = 6
      OnClick = FillScreenClick
    end
    object Image2: TImage
      Left = 596
      Top = 0
      Width = 32
      Height = 32
      AutoSize = True
      Picture = ':/artwork/logo.ico'
      OnClick = Image2Click
    end
  end
  object List1: TListBox
    Left = 376
    Top = 38
    Width = 145
    Height = 275
    ItemHeight = 13
    TabOrder = 2
    Visible = False
  end
  object FileList: TFileListBox
    Left = 200
    Top = 238
    Width = 133
    Height = 67
    ItemHeight = 13
    Mask = '*.cda'
    TabOrder = 3
    Visible = False
  end
  object StatusBar: TStatusBar
    Left = 0
    Top = 329
    Width = 659
    Height = 19
    Panels = <
      item
        Width = 200
      end
      item
        Width = 100
      end
      item
        Width = 800
      end>
    SimplePanel = False
    Visible = False
    OnClick = FormClick
  end
  object Open1: TOpenPictureDialog
    Filter = 
      'All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|' +
      'JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|' +
      'Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf'
    Options = [ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing]
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 5000
    OnTimer = Timer1Timer
  end
  object Timer2: TTimer
    Enabled = False
    OnTimer = Timer2Timer
  end
end
