object SplashScreen: TSplashScreen
  Left = 192
  Top = 133
  BorderStyle = bsNone
  ClientHeight = 253
  ClientWidth = 529
  Color = clWhite
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  OnActivate = FormActivate
  OnCreate = FormCreate
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 529
    Height = 253
    Align = alClient
    BevelInner = bvNone
    BevelOuter = bvRaised
    Caption = ''
    TabOrder = 0
    object Bevel1: TBevel
      Left = 4
      Top = 4
      Width = 521
      Height = 245
      Shape = bsBox
      Style = bsLowered
    end
    object Panel2: TPanel
      Left = 8
      Top = 8
      Width = 513
      Height = 237
      BevelInner = bvNone
      BevelOuter = bvRaised
      Caption = ''
      Color = clWhite
      TabOrder = 0
      object Image1: TImage
        Left = 8
        Top = 6
        Width = 242
        Height = 70
        AutoSize = True
        Picture = ':/artwork/title-glowra.jpg'
      end
      object Image2: TImage
        Left = 8
        Top = 74
        Width = 340
        Height = 52
        AutoSize = True
        Picture = ':/artwork/title-screen-saver.jpg'
      end
      object Image3: TImage
        Left = 8
        Top = 128
        Width = 55
        Height = 41
        AutoSize = True
        Picture = ':/artwork/title-by.jpg'
      end
      object Image4: TImage
        Left = 8
        Top = 170
        Width = 461
        Height = 59
        AutoSize = True
        Picture = ':/artwork/title-quillmarsh.jpg'
      end
      object Panel3: TPanel
        Left = 346
        Top = 10
        Width = 157
        Height = 147
        BevelInner = bvNone
        BevelOuter = bvRaised
        Caption = ''
        TabOrder = 0
        object Bevel2: TBevel
          Left = 2
          Top = 2
          Width = 153
          Height = 143
          Shape = bsBox
          Style = bsLowered
        end
        object Panel4: TPanel
          Left = 6
          Top = 6
          Width = 145
          Height = 135
          BevelInner = bvNone
          BevelOuter = bvRaised
          Caption = ''
          TabOrder = 0
          object Image: TImage
            Left = 2
            Top = 2
            Width = 141
            Height = 131
            Stretch = True
          end
        end
      end
    end
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 6000
    OnTimer = Timer1Timer
  end
end
