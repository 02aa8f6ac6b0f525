object Hello: THello
  Caption = 'Форма сценария'
  Width = 320
  Height = 200
end
