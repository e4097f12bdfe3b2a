#pragma once

#include <QString>

// The text of an inbox file as the poller works on it.
namespace orderfiletext {

// CR, LF and CR LF each end a line; every line, the last included, comes out followed by CR LF.
QString uniformLineBreaks(QString text);

} // namespace orderfiletext
