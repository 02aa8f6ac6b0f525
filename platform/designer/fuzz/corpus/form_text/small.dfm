object TDataModule
  Procedures = <>
  Hex = $FF
end
