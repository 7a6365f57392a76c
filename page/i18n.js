// The page's texts in the user's language. Every text the page shows is
// written in Chinese and passes through tr(), which looks it up in the
// dictionary of the language the host names; until a dictionary is loaded
// the Chinese text itself is shown.
'use strict';

let pageDictionary = null;

function tr(text) {
  if (pageDictionary !== null && Object.prototype.hasOwnProperty.call(pageDictionary, text)) {
    return pageDictionary[text];
  }
  return text;
}
