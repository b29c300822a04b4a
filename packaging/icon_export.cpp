// Writes the application icon into a hicolor icon theme folder: PNGs of the
// usual sizes from the program's own drawing, and the scalable SVG.
//   veltrane-icon-export FOLDER
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "app/window/icons_draw.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: veltrane-icon-export FOLDER\n", stderr);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(folder) || !ApplicationIconPicture(size).save(folder + QStringLiteral("/veltrane.png"), "PNG")) {
            std::fprintf(stderr, "veltrane-icon-export: cannot write the %dx%d icon in %s\n", size, size, argv[1]);
            return 1;
        }
    }
    const QString folder = root + QStringLiteral("/scalable/apps");
    QFile svg(folder + QStringLiteral("/veltrane.svg"));
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(ApplicationIconSvg().toUtf8()) < 0 || !svg.flush()) {
        std::fprintf(stderr, "veltrane-icon-export: cannot write the scalable icon in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
