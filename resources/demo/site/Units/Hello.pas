{ Форма сценария: a form of the units folder with a label, an edit and a button. While it runs,
  "Open Current Form" opens it in the designer, where components of the palette go on it and
  their events get routines here. }

procedure Greet(Sender);
begin
  if Edit1.Text = '' then
    ShowMessage('Здравствуйте!')
  else
    ShowMessage('Здравствуйте, ' + Edit1.Text + '!');
end;
