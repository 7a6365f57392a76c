// Bridge part: the content of the shared about panel.

function metaContent(name) {
  var meta = doc.querySelector('meta[name="' + name + '"]');
  return meta ? text(meta.getAttribute('content')).trim() : '';
}

function withoutExe(name) {
  return name.replace(/\.exe$/i, '');
}

function pageVersion() {
  var spans = doc.querySelectorAll('footer span');
  for (var i = spans.length - 1; i >= 0; i--) {
    var words = text(spans[i].textContent).trim();
    if (/^v\d+(\.\d+){0,2}$/.test(words)) return words;
  }
  return 'v1.0';
}

function buildAboutPanel() {
  var p = panelShell('tooluiAboutMask', tr('关于'), 'toolui-about-box');
  var body = make('div', 'toolui-about');
  var logo = doc.querySelector('.tb .logo');
  var source = logo ? text(logo.getAttribute('src')) : '';
  var icon = make('img', 'toolui-about-icon', { alt: '', draggable: 'false' });
  if (source && source.indexOf('{{') !== 0) {
    icon.setAttribute('src', source);
  } else {
    icon.hidden = true;
  }
  icon.addEventListener('error', function () { icon.hidden = true; });
  icon.addEventListener('click', function (e) {
    burst(e, icon, 12);
  });
  body.appendChild(icon);

  var cli = withoutExe(metaContent('tool-cli'));
  var name = make('div', 'toolui-about-name');
  name.textContent = text(doc.title).trim() || cli || tr('工具箱');
  body.appendChild(name);
  var ident = make('div', 'toolui-about-id');
  ident.textContent = cli;
  ident.hidden = !cli;
  body.appendChild(ident);
  var version = make('div', 'toolui-about-version');
  version.textContent = pageVersion();
  body.appendChild(version);
  var desc = make('div', 'toolui-about-desc');
  desc.textContent = metaContent('tool-desc') || tr(MAKER.description);
  body.appendChild(desc);

  var maker = make('div', 'toolui-about-maker');
  var author = make('div', 'toolui-about-author');
  author.textContent = tr(MAKER.author);
  maker.appendChild(author);
  if (MAKER.site) {
    var link = make('a', 'toolui-about-link', { href: MAKER.site });
    link.textContent = MAKER.site;
    link.addEventListener('click', function (e) {
      e.preventDefault();
      window.toolHost.openUrl(MAKER.site);
    });
    maker.appendChild(link);
  }
  var rights = make('div', 'toolui-about-rights');
  rights.textContent = tr(MAKER.rights);
  maker.appendChild(rights);
  body.appendChild(maker);
  p.box.appendChild(body);
  return p;
}
