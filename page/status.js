// The page's elements by id, the status line at the bottom and the message
// line above the table.
'use strict';

const $ = id => document.getElementById(id);

const COLOUR_BUSY = '#F0A43A';
const COLOUR_FAIL = '#EF5B5B';
const COLOUR_DONE = '#37C48C';

function setStat(text, colour) {
  $('stat').textContent = text;
  $('dot').style.background = colour || '';
}

function note(text, kind) {
  const m = $('msg');
  m.textContent = text;
  m.className = 'msgline' + (kind ? ' ' + kind : '');
}
