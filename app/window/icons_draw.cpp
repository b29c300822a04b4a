// The program's two pictures, drawn rather than shipped as image files:
// icon 128, the application icon (QIF, an arrow, IIF), and icon 135, the
// small yellow folder on the browse buttons. The installed icon files of
// the desktop's theme are made from the same drawing at build time.
#include "app/window/icons_draw.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include "dialogs/qt/qt_dialog.h"

namespace {

// The program's resource numbers (ui/resources.h); the platform layer does
// not include the program's headers.
constexpr unsigned kApplicationIcon = 128;
constexpr unsigned kFolderIcon = 135;

// Every picture is drawn on a 32 by 32 grid and scaled, so each size is
// sharp without a bitmap per size.
constexpr double kGrid = 32.0;

QPixmap Canvas(int size, QPainter& painter) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(size / kGrid, size / kGrid);
    return pixmap;
}

// The parts of the application icon, on the 32 by 32 grid.
const QRectF kSheet(1.5, 1.5, 29, 29);
constexpr double kSheetCorner = 3;
const QColor kSheetEdge(70, 70, 90), kSheetFill(252, 252, 246), kArrowFill(200, 60, 30);
struct Word {
    QString text;
    QRectF box;
    QColor color;
};
const Word kWords[] = {
    {QStringLiteral("QIF"), QRectF(1, 1.5, 30, 11), QColor(20, 80, 170)},   // at the top
    {QStringLiteral("IIF"), QRectF(1, 19.5, 30, 11), QColor(20, 120, 40)},  // at the bottom
};

QFont WordFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

QPainterPath Arrow() {
    QPainterPath arrow;
    arrow.moveTo(14, 12.5);
    arrow.lineTo(18, 12.5);
    arrow.lineTo(18, 15.5);
    arrow.lineTo(21, 15.5);
    arrow.lineTo(16, 20);
    arrow.lineTo(11, 15.5);
    arrow.lineTo(14, 15.5);
    arrow.closeSubpath();
    return arrow;
}

QPixmap ApplicationPicture(int size) {
    QPainter painter;
    QPixmap pixmap = Canvas(size, painter);
    // A sheet of paper, the two words, the arrow between them.
    painter.setPen(QPen(kSheetEdge, 1.0));
    painter.setBrush(kSheetFill);
    painter.drawRoundedRect(kSheet, kSheetCorner, kSheetCorner);
    painter.setFont(WordFont());
    for (const Word& word : kWords) {
        painter.setPen(word.color);
        painter.drawText(word.box, Qt::AlignCenter, word.text);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kArrowFill);
    painter.drawPath(Arrow());
    painter.end();
    return pixmap;
}

QString SvgColor(const QColor& color) { return color.name(QColor::HexRgb); }

QString SvgNumber(double value) { return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); }

QString SvgPathData(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QString point = SvgNumber(e.x) + QLatin1Char(' ') + SvgNumber(e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement: d += QStringLiteral("M") + point; break;
        case QPainterPath::LineToElement: d += QStringLiteral("L") + point; break;
        case QPainterPath::CurveToElement: d += QStringLiteral("C") + point; break;
        case QPainterPath::CurveToDataElement: d += QLatin1Char(' ') + point; break;
        }
    }
    return d + QLatin1Char('Z');
}

QPixmap FolderPicture(int size) {
    QPainter painter;
    QPixmap pixmap = Canvas(size, painter);
    const QColor edge(150, 110, 10);
    painter.setPen(QPen(edge, 1.5));
    // The tab behind, then the front of the folder.
    painter.setBrush(QColor(230, 180, 40));
    QPainterPath back;
    back.moveTo(3, 9);
    back.lineTo(3, 6);
    back.lineTo(12, 6);
    back.lineTo(14.5, 9);
    back.lineTo(29, 9);
    back.lineTo(29, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    painter.drawPath(back);
    painter.setBrush(QColor(255, 214, 70));
    QPainterPath front;
    front.moveTo(3, 26);
    front.lineTo(6, 13);
    front.lineTo(31, 13);
    front.lineTo(28.5, 26);
    front.closeSubpath();
    painter.drawPath(front);
    painter.end();
    return pixmap;
}

QIcon IconOfSizes(QPixmap (*draw)(int)) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(draw(size));
    return icon;
}

}  // namespace

void RegisterProgramIcons() {
    // Installed, the theme's "veltrane" is this same picture.
    RegisterIcon(kApplicationIcon, QIcon::fromTheme(QStringLiteral("veltrane"), IconOfSizes(ApplicationPicture)));
    RegisterIcon(kFolderIcon, QIcon::fromTheme(QStringLiteral("folder-open"), IconOfSizes(FolderPicture)));
}

QPixmap ApplicationIconPicture(int size) { return ApplicationPicture(size); }

QString ApplicationIconSvg() {
    QString svg = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n");
    svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\" stroke=\"%7\" "
                          "stroke-width=\"1\"/>\n")
               .arg(SvgNumber(kSheet.x()), SvgNumber(kSheet.y()), SvgNumber(kSheet.width()),
                    SvgNumber(kSheet.height()), SvgNumber(kSheetCorner), SvgColor(kSheetFill), SvgColor(kSheetEdge));
    // Each word where drawText puts it: centred in its box on its baseline.
    const QFont font = WordFont();
    const QFontMetricsF metrics(font);
    for (const Word& word : kWords) {
        const QPointF baseline(word.box.left() + (word.box.width() - metrics.horizontalAdvance(word.text)) / 2,
                               word.box.top() + (word.box.height() - metrics.height()) / 2 + metrics.ascent());
        QPainterPath outline;
        outline.addText(baseline, font, word.text);
        svg += QStringLiteral("  <path fill=\"%1\" d=\"%2\"/>\n").arg(SvgColor(word.color), SvgPathData(outline));
    }
    svg += QStringLiteral("  <path fill=\"%1\" d=\"%2\"/>\n").arg(SvgColor(kArrowFill), SvgPathData(Arrow()));
    return svg + QStringLiteral("</svg>\n");
}
