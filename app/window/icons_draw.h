#pragma once
// The program's own pictures, drawn in code (icons_draw.cpp).
#include <QPixmap>
#include <QString>

// Registers icon 128 (the application) and icon 135 (the browse folder): the
// desktop theme's icon where one fits, our own drawing otherwise. Call it
// once a QApplication exists.
void RegisterProgramIcons();

// The application icon at this size in pixels, as the program draws it.
QPixmap ApplicationIconPicture(int size);
// The same picture as an SVG document (the words as outlines), for the
// scalable icon of the desktop's theme.
QString ApplicationIconSvg();
