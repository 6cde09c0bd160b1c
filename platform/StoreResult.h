#pragma once

#include <QString>

// What came of reading a kept file.
struct StoreLoad
{
    enum Outcome
    {
        Missing, // no file yet: the built-in defaults apply
        Loaded,
        Refused, // the file was unusable and has been moved aside
    };
    Outcome outcome = Missing;
    QString reason;  // for Refused: why, in a few words
    QString movedTo; // for Refused: where the file went (empty if it could not be moved)
};

// The folders where the program keeps its files: the XDG config and state
// locations (their defaults under the home folder when unset or not absolute),
// each with a "gavelstrand" folder.
QString ConfigFolder();
QString StateFolder();
