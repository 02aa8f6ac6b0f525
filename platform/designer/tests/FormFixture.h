#pragma once
// A small form in the text form exactly as the writer writes it: nested panels, a collection, a
// list, binary picture data, events, every kind of number.

#include <QString>

inline const QString kFormFixture = QStringLiteral(R"(object Form1: TForm
  Left = 10
  Top = -200
  Big = 5000000000
  Caption = 'Счёт '#9'№1 ''копия'''
  Ratio = 1.5
  Scale = 0.25s
  Price = 12.5c
  Stamp = 45000.5d
  Visible = False
  Font.Style = [fsBold, fsItalic]
  Lines.Strings = (
    'one'
    'two')
  Columns = <
    item
      Width = 40
    end
    item [3]
      Title.Caption = 'Имя'
    end>
  Picture.Data = {
    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
    FFFEFDFCFBFAF9F8}
  OnClick = Form1Click
  object Panel1: TPanel
    Align = alClient
    object Panel2: TPanel
      object Button1: TButton
        Caption = 'OK'
        OnClick = Button1Click
      end
    end
  end
end
)");
