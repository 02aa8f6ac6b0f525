{ Форма сценария: an empty form of the units folder. While it runs, "Open Current Form" opens it
  in the designer, where components of the palette go on it and their events get routines here. }

procedure Greet(Sender);
begin
  ShowMessage('Здравствуйте!');
end;
