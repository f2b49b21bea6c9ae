// A child frame's title shortened to the room of its title bar so that
// what tells the window apart stays: the language in parentheses and the
// marks after it, the phrase a phrase window's title begins with, the
// tree's language and number after its last underscore, a file's
// extension.  The rest is cut first, at its end; a phrase's name is never
// cut.
#pragma once

#include <QString>
#include <functional>

// `title` when it fits `room` (as `width` measures a text), else the
// shortest cut that keeps the telling parts and fits, with an ellipsis where
// text was left out; when not even those fit, they are cut too (their
// middle last), but for a phrase's name, which is then all that is shown
// however wide it is.
QString ElideFrameTitle(const QString& title, int room, const std::function<int(const QString&)>& width);
