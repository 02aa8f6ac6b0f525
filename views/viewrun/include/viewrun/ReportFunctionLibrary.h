#pragma once
// The report function library of the views runner: functions that every band report may call.
//
//   No.  name            arguments          gives
//   0    NumberToStr     number             the whole number in Russian words ("Двадцать одна
//                                           тысяча ", first word capitalised, a blank after each)
//   1    CurrencyToStr   number; forms      the currency word that suits the number, of the
//                                           forms "рубль;рубля;рублей" (for 1; 2-4; 5-20)
//   2-7  GetAppDataDir, GetDatabaseDir, GetPublicDir, GetReportsDir, GetTempDir, GetUnitsDir
//                                           the folders of the client settings
//
// Numbers are truncated toward zero. NumberToStr speaks whole numbers up to 999 999 999 999 999
// either side of zero (a negative one starts with "Минус "); a larger one raises EConvertError.
// CurrencyToStr takes the form of a negative number's absolute value.

#include <reports/ReportFunctions.h>

#include <QString>

class TVORNAFunctionLibrary : public TfrFunctionLibrary {
public:
    TVORNAFunctionLibrary();
    void DoFunction(int number, const std::vector<Variant>& args, Variant& value) override;

    static QString NumberToStr(qint64 value);
    static QString CurrencyToStr(qint64 value, const QString& forms);
    // The three forms of a text "first;second;third"; a part that is missing is empty.
    static void Fst(const QString& forms, QString& first, QString& second, QString& third);
};

// The class name the library is registered under.
inline constexpr char VORNAFunctionLibraryName[] = "TVORNAFunctionLibrary";
