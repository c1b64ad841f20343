# Sourced by the scripts, from the project's root: when scripts/setup had to
# bring a Node.js (and its npm) into .tools/node, that one comes first on PATH.
# The system's own Node.js is left in place.
if [ -x "$PWD/.tools/node/bin/node" ]; then
  case ":$PATH:" in
    *":$PWD/.tools/node/bin:"*) ;;
    *) export PATH="$PWD/.tools/node/bin:$PATH" ;;
  esac
  hash -r
fi
