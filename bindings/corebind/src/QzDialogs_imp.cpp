// Import unit of the message boxes and the modal dialog components.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>
#include <bindings/ScriptPictures.h>

#include <coreui/QzDialogs.h>
#include <coreui/QzWinControlDlg.h>

#include <dataset/DataSet.h>

namespace {

// The protected steps of a dialog, reached through their declaring class.
struct DialogSteps : TCustomQzModalDialog {
    using TCustomQzModalDialog::DoCreated;
    using TCustomQzModalDialog::DoCreateDialog;
};
// Makes SetButtons nameable from this unit in the same way. No FormSteps object is ever created;
// only the member pointer is used, on a real form.
struct FormSteps : TQzWinControlDlgForm {
    using TQzWinControlDlgForm::SetButtons;
};

// Never throws for a number out of range: both a missing argument and an unknown ordinal give def.
// With def btYes, 99 yields btYes. An explicit btNone is in range and is returned as it is, not
// replaced by def.
TQzButtonType ButtonArg(const TScriptArgs& a, int index, TQzButtonType def) {
    if (!HasArg(a, index)) return def;
    const int v = a[index].ToInt();
    return v >= btNone && v <= btHelp ? TQzButtonType(v) : def;
}

// Strict where ButtonArg is lenient: one ordinal outside btNone..btHelp throws, and the caller
// never sees a partial list. Dropping a bad entry instead would show a dialog with fewer buttons
// than the script asked for.
std::vector<TQzButtonType> ButtonsArg(const TScriptArgs& a, int index) {
    std::vector<TQzButtonType> buttons;
    for (const Variant& v : ArgArray(a, index)) {
        const int b = v.ToInt();
        if (b < btNone || b > btHelp) throw EConvertError(QStringLiteral("Неверный вид кнопки: %1").arg(b));
        buttons.push_back(TQzButtonType(b));
    }
    return buttons;
}

// A missing argument, an empty or null value and a nil object all mean "no owner". The order of
// the tests matters: presence is checked before indexing, and emptiness before the value is read
// as an object.
QObject* OwnerArg(const TScriptArgs& a, int index) {
    if (!HasArg(a, index) || a[index].IsEmptyOrNull() || !a[index].ToObject()) return nullptr;
    return &HandleObject(a[index]);
}

// Puts the separator between lines only, so "a" and "b" give "a\r\nb" with no trailing break, and
// an empty list gives an empty string. The Text setters go the other way through QzSplitLines.
QString LinesText(const QStringList& lines) {
    return lines.join(QStringLiteral("\r\n"));
}

// Registers the message procedures that need no dialog object. Each converts its arguments and
// calls the native function of the same name; those that ask a question return the answer, the
// others an empty Variant. The two numbers that close each entry bound the argument count, and
// arguments past the lower bound go through helpers that cope with their absence.
void RegisterMessageBoxes(TBindingUnit& u) {
    u.Proc(
        QStringLiteral("ErrorMsg"),
        [](TScriptArgs& a) {
            ErrorMsg(a[0].ToString(), ArgInt(a, 1));
            return Variant();
        },
        1, 2);
    u.Proc(
        QStringLiteral("ErrorMsgFmt"),
        [](TScriptArgs& a) {
            // The format values take position 1, which moves the optional integer to position 2
            // and raises both argument bounds by one compared with ErrorMsg.
            ErrorMsgFmt(a[0].ToString(), ArgArray(a, 1), ArgInt(a, 2));
            return Variant();
        },
        2, 3);
    u.Proc(
        QStringLiteral("InfoMsg"),
        [](TScriptArgs& a) {
            InfoMsg(a[0].ToString(), ArgInt(a, 1));
            return Variant();
        },
        1, 2);
    u.Proc(
        QStringLiteral("InfoMsgFmt"),
        [](TScriptArgs& a) {
            InfoMsgFmt(a[0].ToString(), ArgArray(a, 1), ArgInt(a, 2));
            return Variant();
        },
        2, 3);
    u.Proc(
        QStringLiteral("ConfirmMsg"),
        [](TScriptArgs& a) {
            // Leaving out the second argument, or passing an unknown button kind, preselects
            // btYes.
            return Variant(ConfirmMsg(a[0].ToString(), ButtonArg(a, 1, btYes), ArgInt(a, 2)));
        },
        1, 3);
    u.Proc(
        QStringLiteral("ConfirmMsgFmt"),
        [](TScriptArgs& a) {
            // With the format values at position 1, the default button moves to 2 and the integer
            // to 3.
            return Variant(
                ConfirmMsgFmt(a[0].ToString(), ArgArray(a, 1), ButtonArg(a, 2, btYes), ArgInt(a, 3)));
        },
        2, 4);
    u.Proc(
        QStringLiteral("YesNoMsg"),
        [](TScriptArgs& a) {
            return Variant(YesNoMsg(a[0].ToString(), ButtonArg(a, 1, btYes), ArgInt(a, 2)));
        },
        1, 3);
    u.Proc(
        QStringLiteral("YesNoMsgFmt"),
        [](TScriptArgs& a) {
            return Variant(
                YesNoMsgFmt(a[0].ToString(), ArgArray(a, 1), ButtonArg(a, 2, btYes), ArgInt(a, 3)));
        },
        2, 4);
    u.Proc(
        QStringLiteral("YesNoCancelMsg"),
        [](TScriptArgs& a) {
            return Variant(YesNoCancelMsg(a[0].ToString(), ButtonArg(a, 1, btYes), ArgInt(a, 2)));
        },
        1, 3);
    u.Proc(
        QStringLiteral("OkCancelMsg"),
        [](TScriptArgs& a) {
            // The fallback is btOk here, unlike btYes in the question boxes above.
            return Variant(OkCancelMsg(a[0].ToString(), ButtonArg(a, 1, btOk), ArgInt(a, 2)));
        },
        1, 3);
    u.Proc(
        QStringLiteral("WarningMsg"),
        [](TScriptArgs& a) {
            WarningMsg(a[0].ToString(), ArgInt(a, 1));
            return Variant();
        },
        1, 2);
    u.Proc(
        QStringLiteral("WarningYesNoMsg"),
        [](TScriptArgs& a) {
            return Variant(WarningYesNoMsg(a[0].ToString(), ButtonArg(a, 1, btOk), ArgInt(a, 2)));
        },
        1, 3);
    u.Proc(
        QStringLiteral("ErrorResFrm"),
        [](TScriptArgs& a) {
            // The number is cut to 16 bits, so 65537 arrives as 1.
            ErrorResFrm(quint16(a[0].ToInt()), ArgArray(a, 1));
            return Variant();
        },
        2, 2);
    u.Proc(
        QStringLiteral("ErrorRes"),
        [](TScriptArgs& a) {
            ErrorRes(quint16(a[0].ToInt()));
            return Variant();
        },
        1, 1);
    u.Proc(
        QStringLiteral("InputValue"),
        [](TScriptArgs& a) {
            // The third argument supplies the starting text and receives the result. It is written
            // back only when the box is confirmed, so cancelling leaves the script's variable
            // alone.
            QString value = a[2].ToString();
            const bool ok = InputValue(a[0].ToString(), a[1].ToString(), value);
            if (ok) a.Set(2, Variant(value));
            return Variant(ok);
        },
        3, 3);
    u.Proc(
        QStringLiteral("SelectFromList"),
        [](TScriptArgs& a) {
            // An omitted picture and an empty one are treated alike: both give a null QImage and
            // are passed on as nullptr. The image is a named local because its address must stay
            // valid for the whole call.
            const QImage picture = HasArg(a, 2) ? PictureArg(a[2]) : QImage();
            return Variant(
                SelectFromList(a[0].ToString(), LinesArg(a, 1), picture.isNull() ? nullptr : &picture));
        },
        2, 3);
}

// Registers the dialog components first and their forms last. TCustomQzModalDialog carries the
// common members; the classes that name it as parent add only what differs.
void RegisterDialogClasses(TBindingUnit& u) {
    // Shared by the registration below and by each class that names it as parent, so the spelling
    // cannot drift apart.
    const QString custom = QStringLiteral("TCustomQzModalDialog");
    // All eight names stand for native objects, so all are entered as handle classes, including
    // those that get no members of their own further down.
    for (const char* name :
         {"TCustomQzModalDialog", "TCustomQzDBModalDialog", "TQzMemoDlg", "TQzMemoDlgForm", "TQzModalDialog",
          "TQzSelectFromListDlg", "TQzSelectFromListForm", "TQzWinControlDlgForm"})
        AddHandleClass(QString::fromLatin1(name));

    u.NamedClass(custom)
        .Constructor(
            QStringLiteral("CreateEx"),
            [](TScriptArgs& a) {
                // Although it is registered on the custom class, the constructor builds a
                // TQzModalDialog. Only the owner has to be given; the arguments after it are the
                // buttons, default button, image, two texts and an integer.
                auto dialog = QzModalDialogClass<TQzModalDialog>().CreateEx(
                    OwnerArg(a, 0), ButtonsArg(a, 1), ButtonArg(a, 2, btNone), TDlgImage(ArgInt(a, 3)),
                    ArgText(a, 4), ArgText(a, 5), ArgInt(a, 6));
                // release() gives up the smart pointer's ownership and the owning handle takes it
                // over. A plain handle here would leave the dialog without an owner. The handle
                // carries the concrete class name, so the script also gets that class's members.
                return OwningHandle(dialog.release(), QStringLiteral("TQzModalDialog"));
            },
            1, 7)
        // Runs through the class every message box runs, so that a program's replacement applies.
        .ClassMethod(
            QStringLiteral("ExecuteEx"),
            [](TScriptArgs& a) {
                // Two native overloads share one script name, and the type of argument 3 decides
                // between them. A string there selects the form with three texts, an image and a
                // flag. Otherwise, also with fewer than four arguments, argument 1 is read as a
                // button list. So (owner, 'A', 'B', 'C') takes the first branch, and (owner,
                // [btOk], btOk, diStop) the second, because diStop is an ordinal.
                const auto cls = GlobalMsgDialogClass();
                if (HasArg(a, 3) && a[3].IsString())
                    return Variant(cls->ExecuteEx(OwnerArg(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3),
                                                  TDlgImage(ArgInt(a, 4)), ArgBool(a, 5)));
                return Variant(cls->ExecuteEx(OwnerArg(a, 0), ButtonsArg(a, 1), ButtonArg(a, 2, btNone),
                                              TDlgImage(ArgInt(a, 3)), ArgText(a, 4), ArgText(a, 5),
                                              ArgInt(a, 6)));
            },
            2, 7)
        .Method(
            QStringLiteral("DoCreateDialog"),
            [](TObject& self, TScriptArgs& a) {
                // The pointer is taken through DialogSteps, which republishes the protected
                // method, and is then applied to the real dialog; the dialog is never cast to
                // DialogSteps.
                auto step = &DialogSteps::DoCreateDialog;
                QObject* form = (HandleSelf<TCustomQzModalDialog>(self).*step)(OwnerArg(a, 0));
                return HandleOf(form, QStringLiteral("TQzBaseDialog"));
            },
            0, 1)
        .Method(
            QStringLiteral("Execute"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(HandleSelf<TCustomQzModalDialog>(self).Execute(OwnerArg(a, 0)));
            },
            0, 1)
        .Method(
            QStringLiteral("DoCreated"),
            [](TObject& self, TScriptArgs& a) {
                // Same member-pointer technique as in DoCreateDialog. The native step expects a
                // pointer, so the address of the form resolved from the handle is passed.
                auto step = &DialogSteps::DoCreated;
                (HandleSelf<TCustomQzModalDialog>(self).*
                 step)(&HandleArg<TQzBaseDialog>(a[0], QStringLiteral("TQzBaseDialog")));
                return Variant();
            },
            1, 1)
        .Property(
            QStringLiteral("Buttons"),
            [](TObject& self, const TScriptArgs&) {
                return ScriptObject(&HandleSelf<TCustomQzModalDialog>(self).Buttons());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TCustomQzModalDialog>(self).SetButtons(
                    ScriptObjectArg<TQzButtonItems>(v, QStringLiteral("TQzButtonItems")));
            })
        .Property(QStringLiteral("DialogBox"),
                  [](TObject& self, const TScriptArgs&) {
                      return HandleOf(HandleSelf<TCustomQzModalDialog>(self).Form(),
                                      QStringLiteral("TQzBaseDialog"));
                  })
        .Property(
            QStringLiteral("Caption"),
            [](TObject& self, const TScriptArgs&) {
                return Text(HandleSelf<TCustomQzModalDialog>(self).Caption());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TCustomQzModalDialog>(self).SetCaption(v.ToString());
            })
        .Property(
            QStringLiteral("Text"),
            [](TObject& self, const TScriptArgs&) {
                // The native text is a list of lines, while scripts see one string, so reading
                // joins the lines and writing splits them.
                return Text(LinesText(HandleSelf<TCustomQzModalDialog>(self).Text()));
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TCustomQzModalDialog>(self).SetText(QzSplitLines(v.ToString()));
            })
        .Property(
            QStringLiteral("Picture"),
            [](TObject& self, const TScriptArgs&) {
                return PictureValue(HandleSelf<TCustomQzModalDialog>(self).Picture());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TCustomQzModalDialog>(self).SetPicture(PictureArg(v));
            })
        .Property(
            QStringLiteral("DlgImage"),
            [](TObject& self, const TScriptArgs&) {
                return Variant(int(HandleSelf<TCustomQzModalDialog>(self).DlgImage()));
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                const int image = v.ToInt();
                // Checked before the cast, so a bad value throws and the dialog keeps its image.
                // By the names registered at the end, diNone is 0 and diUser is 5, so -1 and 6 are
                // both refused.
                if (image < diNone || image > diUser)
                    throw EConvertError(QStringLiteral("Неверный вид картинки: %1").arg(image));
                HandleSelf<TCustomQzModalDialog>(self).SetDlgImage(TDlgImage(image));
            });

    // Text and Picture are registered again although the parent has them. C++ picks a non-virtual
    // member by the static type, so the accessors must resolve self as TCustomQzDBModalDialog to
    // reach any versions which that class declares.
    u.NamedClass(QStringLiteral("TCustomQzDBModalDialog"), custom)
        .Property(
            QStringLiteral("DataSet"),
            [](TObject& self, const TScriptArgs&) {
                return ScriptObject(HandleSelf<TCustomQzDBModalDialog>(self).DataSet());
            },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                // The value is wrapped in an argument list so that ArgObjectOrNil can read it;
                // assigning nil passes a null dataset.
                TScriptArgs args({v});
                HandleSelf<TCustomQzDBModalDialog>(self).SetDataSet(
                    ArgObjectOrNil<TDataSet>(args, 0, QStringLiteral("TDataSet")));
                (void)i;
            })
        .Property(
            QStringLiteral("Text"),
            [](TObject& self, const TScriptArgs&) {
                return Text(LinesText(HandleSelf<TCustomQzDBModalDialog>(self).Text()));
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TCustomQzDBModalDialog>(self).SetText(QzSplitLines(v.ToString()));
            })
        .Property(
            QStringLiteral("Picture"),
            [](TObject& self, const TScriptArgs&) {
                return PictureValue(HandleSelf<TCustomQzDBModalDialog>(self).Picture());
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                HandleSelf<TCustomQzDBModalDialog>(self).SetPicture(PictureArg(v));
            });

    u.NamedClass(QStringLiteral("TQzModalDialog"), custom)
        .Property(QStringLiteral("DialogBox"), [](TObject& self, const TScriptArgs&) {
            // Replaces the parent's DialogBox for this class: the form comes from DialogBox()
            // instead of Form(), and its handle is typed TQzDialog, so scripts can use that
            // class's members without a cast.
            return HandleOf(HandleSelf<TQzModalDialog>(self).DialogBox(), QStringLiteral("TQzDialog"));
        });
    // Has no members of its own; the registration makes the name known and ties it to the custom
    // class.
    u.NamedClass(QStringLiteral("TQzMemoDlg"), custom);
    u.NamedClass(QStringLiteral("TQzSelectFromListDlg"), custom)
        .Property(QStringLiteral("ItemIndex"), [](TObject& self, const TScriptArgs&) {
            // Read-only, so a script can learn the selected row but cannot preset it here.
            return Variant(HandleSelf<TQzSelectFromListDlg>(self).ItemIndex());
        });
    // The parent TQzDialog comes from Register_QzDialog_imp, which stands before this unit in the
    // package's list; keep that order when adding units.
    u.NamedClass(QStringLiteral("TQzWinControlDlgForm"), QStringLiteral("TQzDialog"))
        .Method(
            QStringLiteral("SetButtons"),
            [](TObject& self, TScriptArgs&) {
                auto step = &FormSteps::SetButtons;
                (HandleSelf<TQzWinControlDlgForm>(self).*step)();
                return Variant();
            },
            0, 0);
    u.NamedClass(QStringLiteral("TQzMemoDlgForm"), QStringLiteral("TQzWinControlDlgForm"));
    // The chain runs from this form through TQzWinControlDlgForm to TQzDialog and TQzBaseDialog,
    // so SetButtons, FormCreate and PrepareSize are all declared on its ancestors.
    u.NamedClass(QStringLiteral("TQzSelectFromListForm"), QStringLiteral("TQzWinControlDlgForm"))
        .Property(QStringLiteral("ListBox"), [](TObject& self, const TScriptArgs&) {
            return HandleOf(HandleSelf<TQzSelectFromListForm>(self).ListBox(), QStringLiteral("TListBox"));
        });
}

} // namespace

// Puts the unit together: free procedures, the creation event, the dialog classes, then constants
// and the image enum.
void Register_QzDialogs_imp(TBindingUnit& u) {
    RegisterMessageBoxes(u);
    u.Event(QStringLiteral("TDlgCreateEvent"), {QStringLiteral("Sender"), QStringLiteral("Dialog")});
    RegisterDialogClasses(u);
    // The five captions are read from the native strings once, when the unit registers; scripts
    // get those values as constants.
    u.Const(QStringLiteral("RSConfirm"), Text(RSConfirm));
    u.Const(QStringLiteral("RSError"), Text(RSError));
    u.Const(QStringLiteral("RSInformation"), Text(RSInformation));
    u.Const(QStringLiteral("RSQuestion"), Text(RSQuestion));
    u.Const(QStringLiteral("RSWarning"), Text(RSWarning));
    // These two sizes are literals in this unit, so a change to the native dialog's dimensions
    // does not carry over to them.
    u.Const(QStringLiteral("cDefWidth"), Variant(320));
    u.Const(QStringLiteral("cDefHeight"), Variant(270));
    // Position gives the ordinal, and both the DlgImage setter and the image arguments cast it
    // straight to TDlgImage. The order must therefore follow the native enum, with diUser last
    // because the setter uses it as upper bound.
    u.Enum(QStringLiteral("TDlgImage"),
           {QStringLiteral("diNone"), QStringLiteral("diInformation"), QStringLiteral("diQuestion"),
            QStringLiteral("diExclamation"), QStringLiteral("diStop"), QStringLiteral("diUser")});
}
