// The page's texts in the user's language. Every text the page shows is
// written in Chinese and passes through tr(), which looks it up in the
// dictionary of the language the host names at start
// (window.__toolLanguage); without one the Chinese text itself is shown.
// The English dictionary (EN_DICTIONARY) is generated from po/en.po and
// joined into the page before this file.
'use strict';

let pageDictionary = (typeof window === 'object' && window && window.__toolLanguage === 'en' &&
  typeof EN_DICTIONARY === 'object') ? EN_DICTIONARY : null;

function hasEntry(text) {
  return pageDictionary !== null && typeof text === 'string' &&
    Object.prototype.hasOwnProperty.call(pageDictionary, text);
}

// The format's directives (%s, %d, %u, %ls, %lu) replaced by values, in
// order; %% is a percent sign.
function fillFormat(format, values) {
  let next = 0;
  return String(format).replace(/%(%|l?[dsu])/g, (whole, kind) => {
    if (kind === '%') return '%';
    const v = values[next++];
    return v === undefined || v === null ? '' : String(v);
  });
}

// A text of the page's own, and the values of its directives.
function tr(text, ...values) {
  const shown = hasEntry(text) ? pageDictionary[text] : text;
  return values.length ? fillFormat(shown, values) : shown;
}

let replyPatterns = null;

// The dictionary's format entries as anchored patterns: a number directive
// takes digits, a string directive the shortest text that lets the rest
// match.
function formatPatterns() {
  if (replyPatterns !== null) return replyPatterns;
  replyPatterns = [];
  if (pageDictionary === null) return replyPatterns;
  for (const key of Object.keys(pageDictionary)) {
    if (!/%l?[dsu]/.test(key)) continue;
    const source = key.split(/(%%|%l?[dsu])/).map(part => {
      if (part === '%%') return '%';
      if (/^%l?[du]$/.test(part)) return '(-?\\d+)';
      if (/^%l?s$/.test(part)) return '([\\s\\S]*?)';
      return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    }).join('');
    replyPatterns.push({ pattern: new RegExp('^' + source + '$'), english: pageDictionary[key] });
  }
  return replyPatterns;
}

// A human text that came from the host (a --ui reply stays Chinese in
// every language): the entry itself, or a format entry whose values are
// carried into the translation. Unknown texts (names, paths) come back
// unchanged.
function trReply(text) {
  if (pageDictionary === null || typeof text !== 'string' || text === '') return text;
  if (hasEntry(text)) return pageDictionary[text];
  for (const p of formatPatterns()) {
    const m = p.pattern.exec(text);
    // A value may itself be a known text (the words of an error number).
    if (m) return fillFormat(p.english, m.slice(1).map(v => (hasEntry(v) ? pageDictionary[v] : v)));
  }
  return text;
}

// The markup's own texts: text nodes, the attributes a person reads and
// the title, each replaced when the dictionary knows it.
function translateMarkup(doc) {
  if (pageDictionary === null || !doc || !doc.body) return;
  const attributes = ['title', 'aria-label', 'placeholder', 'alt'];
  const walk = node => {
    for (const child of Array.from(node.childNodes || [])) {
      if (child.nodeType === 3) {
        const key = child.nodeValue.trim();
        if (hasEntry(key)) child.nodeValue = child.nodeValue.replace(key, pageDictionary[key]);
      } else if (child.nodeType === 1 && child.tagName !== 'SCRIPT' && child.tagName !== 'STYLE') {
        for (const name of attributes) {
          const v = child.getAttribute(name);
          if (hasEntry(v)) child.setAttribute(name, pageDictionary[v]);
        }
        walk(child);
      }
    }
  };
  walk(doc.body);
  for (const meta of Array.from(doc.querySelectorAll('meta[name="tool-desc"]'))) {
    const v = meta.getAttribute('content');
    if (hasEntry(v)) meta.setAttribute('content', pageDictionary[v]);
  }
  if (hasEntry(doc.title)) doc.title = pageDictionary[doc.title];
  if (doc.documentElement) doc.documentElement.lang = 'en';
}

if (typeof document === 'object' && document) translateMarkup(document);
