#pragma once
// The report's part of the layout file (ReportLayout.h): the whole design to bytes and back.

#include "reports/ReportPage.h"
#include "reports/ReportVariables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

namespace reports {

struct LayoutContents {
    QString title;
    int copies = 1;
    TfrVariables variables;
    std::vector<std::unique_ptr<TfrPage>> pages;
};

QByteArray WriteLayout(const QString& title, int copies, const TfrVariables& variables,
                       const std::vector<std::unique_ptr<TfrPage>>& pages);
// Raises ELayoutError for anything it does not understand. Controls read get `dataOwner`.
LayoutContents ReadLayout(QByteArrayView bytes, TfrDataOwner* dataOwner);

} // namespace reports
