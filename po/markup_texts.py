#!/usr/bin/env python3
"""Writes the human texts of the page's markup (page/index.html) as a PO
template on standard output, for scripts/update-po.sh to merge with what
xgettext finds in the code: text between tags and the attributes a person
reads (title, aria-label, placeholder, alt, and the content of the
tool-desc meta). xgettext reads no HTML; the page translates these same
texts at start (translateMarkup in page/i18n.js). Standard library only.

  markup_texts.py page/index.html
"""
from html.parser import HTMLParser
import re
import sys

HUMAN = re.compile('[\u3000-\u9fff\uff00-\uffef]')
ATTRIBUTES = ('title', 'aria-label', 'placeholder', 'alt')


class Texts(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = {}  # text -> first line
        self.skip = 0

    def add(self, text):
        text = text.strip()
        if text and HUMAN.search(text) and text not in self.found:
            self.found[text] = self.getpos()[0]

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        if tag in ('script', 'style'):
            self.skip += 1
        for name in ATTRIBUTES:
            if values.get(name):
                self.add(values[name])
        if tag == 'meta' and values.get('name') == 'tool-desc' and values.get('content'):
            self.add(values['content'])

    def handle_endtag(self, tag):
        if tag in ('script', 'style') and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.add(data)


def po_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n') + '"'


def main(path):
    parser = Texts()
    with open(path, encoding='utf-8') as f:
        parser.feed(f.read())
    out = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', '']
    for text, line in parser.found.items():
        out += ['#: %s:%d' % (path, line), 'msgid ' + po_string(text), 'msgstr ""', '']
    sys.stdout.write('\n'.join(out))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    main(sys.argv[1])
