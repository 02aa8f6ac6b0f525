object Form1: TForm
  Left = 10
  Caption = 'Счёт '#9'№1'
  Ratio = 1.5
  Scale = 0.25s
  Price = 12.5c
  Stamp = 45000.5d
  Font.Style = [fsBold, fsItalic]
  Lines.Strings = (
    'one'
    Null
    ())
  Columns = <
    item
      Width = 40
    end
    item [3]
    end>
  Picture.Data = {
    0A0B0C}
  OnClick = Form1Click
  object Panel1: TPanel
    object Button1: TButton
      Caption = 'OK'
    end
  end
end
