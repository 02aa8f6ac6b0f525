#pragma once
// Pages and bands of a band report.
//
// A report page is a sheet (size and margins in millimetres) whose bands are printed in this way:
//
//   band              printed
//   btReportTitle     once, at the top of the first sheet of the page
//   btPageHeader      at the top of every sheet (after the title on the first)
//   btPageFooter      at the bottom of every sheet (its place is kept free)
//   btMasterData      once per record of its dataset (once in all when it names none)
//   btDetailData      once per record of its dataset, for every record of the master band above it
//   btGroupHeader     when its Condition's value changes, before the data band below it
//   btGroupFooter     when that group ends
//   btReportSummary   once, after the last data
//
// Order. The bands of a page are listed top to bottom as designed, and that order ties them:
// a group header belongs to the next data band below it (several nest, the first outermost); the
// group footers below a data band close its groups, innermost first; a detail band belongs to the
// nearest master band above it. A band that these rules leave without its partner is reported in
// the report's error list and left out.
//
// A band that does not fit on what is left of a sheet goes to the next sheet; a band marked
// NewPage starts a sheet unless it would be the first thing on one. A Stretched band grows to
// hold its stretched memos.
//
// Dialog pages hold non-visual controls and print nothing.

#include "reports/ReportObjects.h"

#include <QMarginsF>
#include <QString>
#include <memory>
#include <vector>

enum class TfrBandType : std::uint8_t {
    btReportTitle,
    btReportSummary,
    btPageHeader,
    btPageFooter,
    btMasterData,
    btDetailData,
    btGroupHeader,
    btGroupFooter
};

class TfrBand {
public:
    TfrBand() = default;
    explicit TfrBand(TfrBandType type, const QString& name = QString(), double height = 10.0)
        : Name(name), Type(type), Height(height) {}
    TfrBand(const TfrBand& other);
    TfrBand& operator=(const TfrBand& other);
    TfrBand(TfrBand&&) noexcept = default;
    TfrBand& operator=(TfrBand&&) noexcept = default;

    QString Name;
    TfrBandType Type = TfrBandType::btMasterData;
    double Height = 10.0; // mm
    QString DataSet;      // data bands: the source or dataset walked
    QString Condition;    // group headers: the expression whose change starts a group
    bool Stretched = false;
    bool NewPage = false;

    bool IsData() const noexcept {
        return Type == TfrBandType::btMasterData || Type == TfrBandType::btDetailData;
    }

    const std::vector<std::unique_ptr<TfrView>>& Objects() const noexcept { return m_objects; }
    // Adds an object (the band owns it) and answers it.
    template <class T> T& Add(std::unique_ptr<T> object) {
        T& added = *object;
        m_objects.push_back(std::move(object));
        return added;
    }
    template <class T> T& Add() { return Add(std::make_unique<T>()); }
    void Delete(int index);
    TfrView* FindObject(const QString& name) const;

private:
    std::vector<std::unique_ptr<TfrView>> m_objects;
};

enum class TfrPageType : std::uint8_t { ptReport, ptDialog };

class TfrPage {
public:
    TfrPage() = default;
    explicit TfrPage(TfrPageType type, const QString& name = QString()) : Name(name), Type(type) {}
    TfrPage(const TfrPage& other);
    TfrPage& operator=(const TfrPage& other);
    TfrPage(TfrPage&&) noexcept = default;
    TfrPage& operator=(TfrPage&&) noexcept = default;

    QString Name;
    TfrPageType Type = TfrPageType::ptReport;
    double Width = 210.0; // mm (A4 portrait by default)
    double Height = 297.0;
    QMarginsF Margins = QMarginsF(10, 10, 10, 10);

    // Bands top to bottom; a band stays where it is in memory while others come and go.
    int BandCount() const noexcept { return int(m_bands.size()); }
    TfrBand& Band(int index) const { return *m_bands.at(std::size_t(index)); }
    TfrBand& AddBand(TfrBandType type, const QString& name = QString(), double height = 10.0);
    TfrBand& InsertBand(int index, TfrBand band);
    void DeleteBand(int index);
    TfrBand* FindBand(const QString& name) const;

    // The controls of a dialog page.
    const std::vector<std::unique_ptr<TfrView>>& Controls() const noexcept { return m_controls; }
    template <class T> T& AddControl(std::unique_ptr<T> control) {
        T& added = *control;
        m_controls.push_back(std::move(control));
        return added;
    }
    void DeleteControl(int index);

private:
    std::vector<std::unique_ptr<TfrBand>> m_bands;
    std::vector<std::unique_ptr<TfrView>> m_controls;
};
