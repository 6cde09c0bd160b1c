#pragma once

#include <QIcon>
#include <QImage>

// The strip's skin: the six bitmaps the strip shows, compiled into the program, loaded once for the
// life of the meter window. Every image is Format_RGB32 so that pieces copy pixel for pixel.
struct CMeterSkin
{
    QImage m_bmpBackground; // 139 x 22, the whole strip
    QImage m_bmpRunning;    // 16 x 16 state symbols
    QImage m_bmpPaused;
    QImage m_bmpStopped;
    QImage m_bmpDigits; // 99 x 13: cells of 9 x 13 for 0..9, then a blank cell
    QImage m_bmpWon;    // 11 x 13, right of the digits

    // Loads every bitmap from the resources (":/skin/*.bmp").
    static CMeterSkin Load();
};

// The application icon with every size the resources carry.
QIcon AppIcon();
