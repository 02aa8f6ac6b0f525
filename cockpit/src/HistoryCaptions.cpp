/*
 * Computes captions, numbers, names and list orders for the window history from plain values,
 * keeping no state. The functions work on positions and strings given by the caller, so the
 * results are only as current as the lists passed in.
 */
#include "HistoryCaptions.h"

namespace {

const QString AcceleratorChars = QStringLiteral("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr int BarCaptionMaxLength = 28;
constexpr int BarCaptionCutLength = 26;

} // namespace

QString WindowAccelerator(int index) {
    if (index < 0 || index >= AcceleratorChars.size()) return QString();
    return QStringLiteral("&") + AcceleratorChars[index];
}

QString WindowMenuCaption(int index, const QString& caption) {
    const QString accelerator = WindowAccelerator(index);
    return accelerator.isEmpty() ? caption : accelerator + u' ' + caption;
}

// The cut is made so that the result fits the limit: 29 characters become 26 plus two dots, 28 in
// all.
QString WindowBarCaption(const QString& caption) {
    if (caption.size() <= BarCaptionMaxLength) return caption;
    return caption.left(BarCaptionCutLength) + QStringLiteral("..");
}

QString NumberedCaption(const QString& caption, int number) {
    return number > 0 ? QStringLiteral("%1[%2]").arg(caption).arg(number) : caption;
}

// Starting from -1 makes the first window of a caption number 0. With captions A, A, B and numbers
// 0, 2, 5, a new A gets 3: the gap at 1 is not filled.
int NextDuplicateNumber(const QString& caption, const QStringList& captions,
                        const std::vector<int>& numbers) {
    int highest = -1;
    for (qsizetype i = 0; i < captions.size() && i < static_cast<qsizetype>(numbers.size()); ++i)
        if (captions[i] == caption && numbers[static_cast<size_t>(i)] > highest)
            highest = numbers[static_cast<size_t>(i)];
    return highest + 1;
}

QString UniqueComponentName(const QString& name, const QStringList& names) {
    if (name.isEmpty() || names.count(name) <= 1) return name;
    // Ends without a bound, since a finite list cannot hold every suffix. For "Form" among Form,
    // Form, Form1 the answer is "Form2".
    for (int suffix = 1;; ++suffix) {
        const QString candidate = name + QString::number(suffix);
        if (!names.contains(candidate)) return candidate;
    }
}

std::vector<int> BackEntries(int activeIndex, int count) {
    std::vector<int> entries;
    if (activeIndex < 0 || activeIndex >= count) return entries;
    for (int i = activeIndex - 1; i >= 0; --i)
        entries.push_back(i);
    return entries;
}

std::vector<int> ForwardEntries(int activeIndex, int count) {
    std::vector<int> entries;
    if (activeIndex < 0 || activeIndex >= count) return entries;
    for (int i = activeIndex + 1; i < count; ++i)
        entries.push_back(i);
    return entries;
}
