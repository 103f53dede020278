// The terminal backend. Until it is built, terminals are driven like any other stream.
#include "console/console_backend.h"

ConsoleBackend* TerminalBackend() { return nullptr; }
