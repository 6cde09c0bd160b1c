#pragma once

class QWidget;

// Dialogs laid out in dialog units (from the font's average character width)
// can be too narrow for the texts of the font in use: Hangul glyphs are wider
// than the average the unit comes from, and fonts, hinting and scale factors
// differ between desktops. These measure the texts instead.

// The width a control needs to show its whole text in its own font and style:
// a label's text, a button's text with its indicator or bevel, a group box's
// title, a drop-down list's widest item. 0 for a control whose text is not
// fitted (an edit box, a slider, a word-wrapped label).
int TextWidthNeeded(const QWidget& control);

// Widens the layout of a fixed-size window whose children are placed by hand:
// when a child's text needs more than its width, every child's left and right
// edge and the window's width grow by the one factor that lets the neediest
// fit, so the layout keeps its proportions: every left and right edge e goes
// to e * factor rounded to the nearest pixel (so no gap narrows). A label, check box
// or radio button lower than its text grows downwards to the text's height.
// Returns the factor (1 when every text fits already).
double StretchToFitText(QWidget& window);
