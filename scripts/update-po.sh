#!/bin/sh
# Extracts every msgid (the Chinese texts) into po/quarrow.pot and merges
# it into po/en.po, which keeps its translations; new texts arrive with an
# empty msgstr for a translator to fill in (tests/po lists them until then).
#   - base/messages.cpp: the keywords Text (translated) and Fixed (the
#     same in every language, yet shown translated in reports and the page);
#   - the page's and the bridge's scripts: tr and trLater;
#   - the page's markup: po/markup_texts.py (xgettext reads no HTML).
# Needs gettext (xgettext, msgcat, msgmerge) and python3. Run from anywhere.
#
#   scripts/update-po.sh           rewrite po/quarrow.pot and po/en.po
#   scripts/update-po.sh --check   change nothing; list every msgid of the
#                                  sources that po/en.po does not translate
#                                  (new, empty or fuzzy) and fail if any
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

common="--from-code=UTF-8 --no-wrap --package-name=quarrow --msgid-bugs-address=none --keyword="
xgettext $common --language=C++ --keyword=Text --keyword=Fixed -o "$work/code.pot" base/messages.cpp
xgettext $common --language=JavaScript --keyword=tr --keyword=trLater -o "$work/scripts.pot" \
  page/*.js host/assets/bridge/*.js
python3 po/markup_texts.py page/index.html > "$work/markup.pot"
msgcat --no-wrap --use-first -o "$work/all.pot" "$work/code.pot" "$work/scripts.pot" "$work/markup.pot"
if [ "${1:-}" = "--check" ]; then
  msgmerge --quiet --no-wrap --no-fuzzy-matching -o "$work/en.po" po/en.po "$work/all.pot"
  msgattrib --no-wrap --no-obsolete --untranslated "$work/en.po" > "$work/untranslated.po"
  msgattrib --no-wrap --no-obsolete --only-fuzzy "$work/en.po" > "$work/fuzzy.po"
  # Every extracted entry names where it comes from; the header does not.
  missing=$(cat "$work/untranslated.po" "$work/fuzzy.po" | grep -c '^#: ' || true)
  if [ "$missing" -gt 0 ]; then
    echo "po/en.po has no English for these texts (run scripts/update-po.sh, then translate them):"
    cat "$work/untranslated.po" "$work/fuzzy.po"
    exit 1
  fi
  echo "po/en.po translates every text of the sources"
  exit 0
fi
# No creation date: the template changes only when the texts do.
sed '/^"POT-Creation-Date:/d' "$work/all.pot" > po/quarrow.pot
if [ -f po/en.po ]; then
  msgmerge --quiet --no-wrap --no-fuzzy-matching --backup=none --update po/en.po po/quarrow.pot
else
  msginit --no-translator --no-wrap --locale=en_US.UTF-8 -i po/quarrow.pot -o po/en.po
fi
