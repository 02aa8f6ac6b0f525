{ Товары: the script of the goods' windows. A record is not saved while its price is not above
  zero; the seller is told why. }

const
  PostData = 15; { the console's "save the record" }
  SaveData = 31; { the console's "save the changes" }

procedure OnBeforeActionExecute(Sender: TQzFormEventHandler; Action: TConsoleAction;
  var AllowDefaultExecute: Boolean);
var
  Price;
begin
  if (Action = PostData) or (Action = SaveData) then
  begin
    Price := _MDBrowserItems_.Items[0].DataSet.FieldByName('PRICE').Value;
    if VarIsNull(Price) or VarIsEmpty(Price) then
      Price := 0;
    if Price <= 0 then
    begin
      ShowMessage('Цена товара должна быть больше нуля');
      AllowDefaultExecute := False;
    end;
  end;
end;
