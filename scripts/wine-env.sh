# Sourced by test.sh and run.sh: a private Wine prefix and HOME under the build directory, and
# an Xvfb of our own when needed. Call pelmora_wine_env BUILD_DIR, then pelmora_start_xvfb.
pelmora_wine_env() {
  local build=$1
  export WINEPREFIX=$build/wineprefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  export HOME=$build/home
  mkdir -p "$HOME"
}

PELMORA_XVFB_PID=""
pelmora_start_xvfb() {
  local fifo display
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  PELMORA_XVFB_PID=$!
  read -r -t 30 display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$display
}

pelmora_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$PELMORA_XVFB_PID" ]; then
    kill "$PELMORA_XVFB_PID" >/dev/null 2>&1 || true
    wait "$PELMORA_XVFB_PID" 2>/dev/null || true
  fi
}

# There is no window manager in our Xvfb: windows Wine thinks are managed wait two seconds for
# a withdrawal that never comes whenever they are hidden (every message box, every dialog).
pelmora_init_prefix() {
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
}

# A fresh prefix: tests start from an empty registry and no files of an earlier run.
pelmora_new_prefix() {
  rm -rf "$WINEPREFIX"
  pelmora_init_prefix
}

pelmora_ensure_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    pelmora_init_prefix
  fi
}
