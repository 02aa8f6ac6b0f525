object Hello: THello
  Caption = 'Форма сценария'
  Width = 320
  Height = 200
  object Label1: TLabel
    Left = 16
    Top = 20
    Caption = 'Ваше имя:'
  end
  object Edit1: TEdit
    Left = 104
    Top = 16
    Width = 184
  end
  object Button1: TButton
    Left = 104
    Top = 56
    Width = 136
    Caption = 'Поздороваться'
    OnClick = Greet
  end
end
