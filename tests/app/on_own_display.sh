#!/usr/bin/env bash
# Starts an application test. One that asks for the xcb platform gets an X server of its own for
# its lifetime, so tests running side by side never share pointer, focus or windows.
set -euo pipefail
if [ "${QT_QPA_PLATFORM:-}" != xcb ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
