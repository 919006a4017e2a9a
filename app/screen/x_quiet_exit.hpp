// Where Qt's X connection goes through Xlib (Debian 13's Qt does), Xlib says "XIO: fatal IO
// error ..." on stderr when the connection breaks, before it ends the process. This keeps it
// quiet, so that the program's own line is the only one; Xlib still ends the process as before.
#pragma once

namespace glintara {

void quietXlibConnectionLoss();

}  // namespace glintara
