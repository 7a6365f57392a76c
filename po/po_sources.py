#!/usr/bin/env python3
"""Turns po/en.po into the catalogue the executable and the page carry.

  po_sources.py cpp en.po out.cpp   the table of base/message_catalogue.h
  po_sources.py js  en.po out.js    const EN_DICTIONARY = {...}; for the page

Only translated entries are written: fuzzy, obsolete and empty ones are
left out, so their source text shows. Standard library only.
"""
import json
import sys

ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\', 'r': '\r', 'a': '\a', 'b': '\b', 'f': '\f', 'v': '\v'}


def unquote(text):
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise ValueError('not a quoted PO string: ' + text)
    out, i, body = [], 0, text[1:-1]
    while i < len(body):
        c = body[i]
        if c == '\\' and i + 1 < len(body):
            out.append(ESCAPES.get(body[i + 1], body[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def read_po(path):
    """(msgid, msgstr) of every translated, current, non-fuzzy entry."""
    entries, fuzzy, field, parts = [], False, None, {}

    def finish():
        nonlocal fuzzy, field, parts
        msgid, msgstr = parts.get('msgid'), parts.get('msgstr')
        if msgid and msgstr and not fuzzy:
            entries.append((msgid, msgstr))
        fuzzy, field, parts = False, None, {}

    with open(path, encoding='utf-8') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if not line.strip():
                finish()
            elif line.startswith('#,'):
                if field is not None:
                    finish()
                fuzzy = fuzzy or 'fuzzy' in line
            elif line.startswith('#'):
                if field is not None and not line.startswith('#~'):
                    finish()
            elif line.startswith('msgid ') or line.startswith('msgstr '):
                key, _, rest = line.partition(' ')
                if key == 'msgid' and field is not None:
                    finish()
                field = key
                parts[field] = unquote(rest)
            elif line.startswith('"') and field is not None:
                parts[field] += unquote(line)
            elif line.startswith('msgctxt') or line.startswith('msgid_plural') or line.startswith('msgstr['):
                raise ValueError(path + ': contexts and plurals are not used: ' + line)
    finish()
    return entries


def c_string(text):
    out = ['"']
    for c in text:
        if c == '\\':
            out.append('\\\\')
        elif c == '"':
            out.append('\\"')
        elif c == '\n':
            out.append('\\n')
        elif c == '\t':
            out.append('\\t')
        elif ord(c) < 0x20:
            out.append('\\%03o' % ord(c))
        else:
            out.append(c)
    out.append('"')
    return ''.join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(kind, po, out):
    entries = read_po(po)
    if kind == 'cpp':
        rows = ''.join('    {%s,\n     %s},\n' % (c_string(k), c_string(v)) for k, v in entries)
        text = ('// Generated from po/en.po by po/po_sources.py. Do not edit.\n'
                '#include "base/message_catalogue.h"\n\n'
                'namespace quarrow::messages {\n\n'
                'const CatalogueEntry kEnglishCatalogue[] = {\n' + rows + '    {"", ""}};\n'
                'const std::size_t kEnglishCatalogueSize = %d;\n\n'
                '}  // namespace quarrow::messages\n' % len(entries))
    elif kind == 'js':
        body = json.dumps(dict(entries), ensure_ascii=False, indent=0, sort_keys=True)
        # Never close the page's <script> block from inside a string.
        body = body.replace('</', '<\\/')
        text = ('// Generated from po/en.po by po/po_sources.py. Do not edit.\n'
                "'use strict';\n\nconst EN_DICTIONARY = " + body + ';\n')
    else:
        raise SystemExit('kind must be cpp or js')
    write_if_changed(out, text)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
