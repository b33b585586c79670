// How the Windows shell tells the user that start-up failed: a modal box owned by the window
// (when there is one yet), captioned "ERROR", with one OK button. There is no log.
#pragma once

// Shows text, e.g. "ChoosePixelFormat Failed.", and returns once the user has closed the box.
void ReportFailure(const char* text);
