{ A form script of the demo shop, as the forms runner and the designer run them: it reaches the
  server only through DataBind - brokers of the shop's business modules, client datasets opened
  on their providers, a server procedure, the business-data container, and the server object
  called late-bound. Every change travels as rows; every right is the server's to decide. }

var Shop, Stamps, Notes;

function Broker(Module);
begin
  Result := TQzConnectionBroker.Create(nil);
  Result.BusinessModule := Module;
end;

procedure OpenBrokers;
begin
  Shop := Broker('SHOP');
  Stamps := Broker('STAMPS');
  Notes := Broker('NOTES');
end;

procedure CloseBrokers;
begin
  Shop.Free;
  Stamps.Free;
  Notes.Free;
end;

function OpenProvider(Broker, Provider);
begin
  Result := TQzClientDataSet.Create(nil);
  Result.RemoteServer := Broker;
  Result.ProviderName := Provider;
  Result.Open;
end;

{ The customer's city as the server has it. }
function CustomerCity(ID);
var D;
begin
  D := OpenProvider(Shop, 'pvdCustomers');
  try
    if D.Locate('ID', ID) then Result := D.FieldByName('CITY').AsString else Result := '';
  finally
    D.Free;
  end;
end;

{ Moves a customer to another city: the change count before the apply, the rows the server
  refused, the change count after. }
function MoveCustomer(ID, City);
var D, Pending;
begin
  D := OpenProvider(Shop, 'pvdCustomers');
  try
    D.Locate('ID', ID);
    D.Edit;
    D.FieldByName('CITY').AsString := City;
    D.Post;
    Pending := D.ChangeCount;
    Result := IntToStr(Pending) + '/' + IntToStr(D.ApplyUpdates(-1)) + '/' + IntToStr(D.ChangeCount);
  finally
    D.Free;
  end;
end;

function OpenNotes;
begin
  Result := TQzADOClientDataSet.Create(nil);
  Result.RemoteServer := Notes;
  Result.ProviderName := 'pvdNotes';
  Result.Open;
end;

{ A note of the ADO module renamed: its recordset held here, the change sent back as a row. The
  change count before and after the apply, and the name a fresh recordset reads. }
function RenameNote(ID, Name);
var D;
begin
  D := OpenNotes;
  try
    D.Locate('ID', ID);
    D.Edit;
    D.FieldByName('NAME').AsString := Name;
    D.Post;
    Result := IntToStr(D.ChangeCount);
    D.ApplyUpdates;
    Result := Result + '/' + IntToStr(D.ChangeCount);
  finally
    D.Free;
  end;
  D := OpenNotes;
  try
    D.Locate('ID', ID);
    Result := Result + '/' + D.FieldByName('NAME').AsString;
  finally
    D.Free;
  end;
end;

{ The same through the business-data container of the shop's module: its dataset by name. }
function CountThroughBusinessData(Provider);
var B, D;
begin
  B := TQzBusinessData.Create(nil);
  try
    B.ConnectionBroker := Shop;
    B.Active := True;
    D := B.Open(Provider);
    Result := IntToStr(D.RecordCount) + '/' + B.BusinessModule + '/' + VarToStr(B.IsModified);
  finally
    B.Free;
  end;
end;

{ A form's provider descriptor: the manager makes the broker of its module and a dataset of the
  kind the server's module tree gives, and opens it. }
function ManagedGoods;
var M, P;
begin
  M := TQzProviderManager.Create(nil);
  try
    P := M.Providers.Add;
    P.BusinessModule := 'SHOP';
    P.ProviderName := 'pvdGoods';
    M.AutoOpen := True;
    M.Active := True;
    Result := P.DataSet.ClassName + '/' + VarToStr(P.DataSet.Active) + '/' + VarToStr(P.DataSet.RecordCount > 0);
  finally
    M.Free;
  end;
end;

{ The sum procedure of the stamps module: its parameters come back from the server. }
function StampSum(A, B);
var P, X;
begin
  P := TQzClientAppServerProc.Create(nil);
  try
    P.ConnectionBroker := Stamps;
    P.ProcName := 'StampSum';
    X := P.Params.CreateParam(3, 'A', 1);
    X.Value := A;
    X := P.Params.CreateParam(3, 'B', 1);
    X.Value := B;
    if P.ExecProc then Result := P.Params.ParamByName('S').Value else Result := -1;
  finally
    P.Free;
  end;
end;

{ The same procedure through the broker, with a parameter list of the script's own and owner
  data passed by reference. }
function StampSumByBroker(A, B; var OwnerData);
var L, X;
begin
  L := TParams.Create;
  try
    X := L.CreateParam(3, 'A', 1);
    X.Value := A;
    X := L.CreateParam(3, 'B', 1);
    X.Value := B;
    if ExecAppServerProc('STAMPS', 'StampSum', L, OwnerData) then Result := L.ParamByName('S').Value
    else Result := -1;
  finally
    L.Free;
  end;
end;

{ The server object called by name: a value back, and lists written into the script's
  variables. }
function LateBound;
var Names, Hints;
begin
  Result := VarToStr(Shop.AppServer.LoggedCheck);
  Shop.AppServer.GetProviderHints(Names, Hints);
  Result := Result + '/' + IntToStr(VarArrayHighBound(Names, 1) - VarArrayLowBound(Names, 1) + 1);
end;

{ Who the session is, as the server told it. }
function Session;
begin
  Result := Shop.UserName + '/' + IntToStr(Shop.Weight) + '/' + VarToStr(Shop.IsAdmin) + '/' +
    VarToStr(Shop.SessionInfo.FindParam('SessionKey') = nil);
end;

{ What an ordinary user may not do: each refusal is the server's text. }
function Refusals;
var D;
begin
  Result := '';
  try
    Shop.DeleteSecurityObject(stUser, '{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A03}');
  except
    on E: Exception do Result := E.Message;
  end;
  try
    Shop.AppServer.SetSecurityData(stUser, 0, Null);
  except
    on E: Exception do Result := Result + '|' + E.Message;
  end;
end;

{ A dataset cannot be made to send a statement: the provider refuses any command text but its
  own. }
function SendStatement;
var D;
begin
  D := TQzClientDataSet.Create(nil);
  try
    D.RemoteServer := Shop;
    D.ProviderName := 'pvdCustomers';
    D.CommandText := 'delete from customers';
    try
      D.Active := True;
      Result := 'opened';
    except
      on E: Exception do Result := E.Message;
    end;
  finally
    D.Free;
  end;
end;

{ A catalog of the server by name: its key as a TGUID record; Stream takes its bytes. }
function Catalog(Name; var Stream);
begin
  Result := Shop.GetContents(Name, Stream);
end;
