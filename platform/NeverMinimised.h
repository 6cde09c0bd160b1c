#pragma once

class QWidget;

// Brings a window straight back when the window manager minimises it. For
// modal dialogs: asked not to offer minimising, some window managers (openbox)
// draw the button all the same, and a minimised modal dialog would leave the
// program holding every other window for a dialog nobody can see.
void RefuseMinimising(QWidget* w);
