// The program's two pictures, drawn rather than shipped as image files:
// icon 128, the application icon (QIF, an arrow, IIF), and icon 135, the
// small yellow folder on the browse buttons. RegisterProgramIcons puts them
// into the icon registry; call it once a QApplication exists.
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/qt/qt_dialog.h"

void RegisterProgramIcons();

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

void DrawWord(QPainter& painter, const QRectF& box, const QString& word, const QColor& color) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, word);
}

QPixmap ApplicationPicture(int size) {
    QPainter painter;
    QPixmap pixmap = Canvas(size, painter);
    // A sheet of paper.
    painter.setPen(QPen(QColor(70, 70, 90), 1.0));
    painter.setBrush(QColor(252, 252, 246));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 3, 3);
    // QIF at the top, IIF at the bottom, the arrow between them.
    DrawWord(painter, QRectF(1, 1.5, 30, 11), QStringLiteral("QIF"), QColor(20, 80, 170));
    DrawWord(painter, QRectF(1, 19.5, 30, 11), QStringLiteral("IIF"), QColor(20, 120, 40));
    QPainterPath arrow;
    arrow.moveTo(14, 12.5);
    arrow.lineTo(18, 12.5);
    arrow.lineTo(18, 15.5);
    arrow.lineTo(21, 15.5);
    arrow.lineTo(16, 20);
    arrow.lineTo(11, 15.5);
    arrow.lineTo(14, 15.5);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 60, 30));
    painter.drawPath(arrow);
    painter.end();
    return pixmap;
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
    RegisterIcon(kApplicationIcon, IconOfSizes(ApplicationPicture));
    RegisterIcon(kFolderIcon, IconOfSizes(FolderPicture));
}
