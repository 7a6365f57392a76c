// Bridge part: visual effects (only with motion on and no reduced-motion
// request).

var spotlight = null;
var rippleLayer = null;
var burstLayer = null;
var spotTimer = 0;
var spotPoint = null;
var lastSpotAt = 0;

function layer(className) {
  var el = make('div', className, { 'aria-hidden': 'true' });
  doc.body.appendChild(el);
  return el;
}

function hideSpotlight() {
  if (spotlight) spotlight.classList.remove('on');
}

function moveSpotlight() {
  spotTimer = 0;
  if (!spotPoint || !spotlight) return;
  lastSpotAt = Date.now();
  spotlight.style.transform = 'translate(' + (spotPoint.x - 260) + 'px,' + (spotPoint.y - 260) + 'px)';
  spotlight.classList.add('on');
}

function onPointerMove(e) {
  if (!spotlight || e.pointerType === 'touch' || !finePointer() || !motionAllowed() || anyPanelOpen()) {
    hideSpotlight();
  } else {
    spotPoint = { x: e.clientX, y: e.clientY };
    if (!spotTimer) {
      var wait = Math.max(0, 32 - (Date.now() - lastSpotAt));
      spotTimer = setTimeout(function () { requestFrame(moveSpotlight); }, wait);
    }
  }
  panelLight(e);
}

function panelLight(e) {
  if (!motionAllowed()) return;
  [panels.settings, panels.about].forEach(function (p) {
    if (!p || !p.open || !p.box.getBoundingClientRect) return;
    var r = p.box.getBoundingClientRect();
    if (!r.width || !r.height) return;
    var x = Math.max(0, Math.min(1, (e.clientX - r.left) / r.width));
    var y = Math.max(0, Math.min(1, (e.clientY - r.top) / r.height));
    p.box.style.setProperty('--mx', (x * 100).toFixed(1) + '%');
    p.box.style.setProperty('--my', (y * 100).toFixed(1) + '%');
    if (p === panels.about) {
      p.box.style.transform = 'perspective(900px) rotateX(' + ((0.5 - y) * 2.2).toFixed(3) + 'deg) rotateY(' +
        ((x - 0.5) * 2.6).toFixed(3) + 'deg)';
    }
  });
}

function ripple(e) {
  if (e.button !== 0 || !rippleLayer || !finePointer() || !motionAllowed()) return;
  var button = closest(e.target, 'button');
  if (!button || button.disabled || !button.getBoundingClientRect) return;
  var r = button.getBoundingClientRect();
  var size = Math.max(24, Math.min(88, Math.max(r.width, r.height) * 1.12));
  var ring = make('span', 'toolui-ripple');
  ring.style.width = ring.style.height = size + 'px';
  ring.style.left = (e.clientX - size / 2) + 'px';
  ring.style.top = (e.clientY - size / 2) + 'px';
  rippleLayer.appendChild(ring);
  setTimeout(function () { ring.remove(); }, 520);
}

function burst(event, trigger, sparks) {
  if (!burstLayer || !motionAllowed()) return;
  var x;
  var y;
  var fromKeyboard = !event || event.detail === 0 || (event.clientX === 0 && event.clientY === 0);
  if (fromKeyboard && trigger && trigger.getBoundingClientRect) {
    var r = trigger.getBoundingClientRect();
    x = r.left + r.width / 2;
    y = r.top + r.height / 2;
  } else if (event) {
    x = event.clientX;
    y = event.clientY;
  } else {
    return;
  }
  var ring = make('span', 'toolui-burst-ring');
  ring.style.left = x + 'px';
  ring.style.top = y + 'px';
  burstLayer.appendChild(ring);
  setTimeout(function () { ring.remove(); }, 650);
  for (var i = 0; i < sparks; i++) {
    var angle = (i / sparks) * Math.PI * 2 + (Math.random() * 2 - 1) * 0.225;
    var distance = 18 + Math.random() * 36;
    var spark = make('span', 'toolui-spark' + (i % 3 === 0 ? ' accent' : ''));
    spark.style.left = x + 'px';
    spark.style.top = y + 'px';
    spark.style.setProperty('--dx', (Math.cos(angle) * distance).toFixed(1) + 'px');
    spark.style.setProperty('--dy', (Math.sin(angle) * distance - 6).toFixed(1) + 'px');
    spark.style.setProperty('--rot', ((Math.random() * 2 - 1) * 120).toFixed(0) + 'deg');
    spark.style.animationDelay = (Math.random() * 0.04).toFixed(3) + 's';
    burstLayer.appendChild(spark);
    (function (el) { setTimeout(function () { el.remove(); }, 780); })(spark);
  }
}

function installEffects() {
  spotlight = layer('toolui-spotlight');
  burstLayer = layer('toolui-burst-layer');
  rippleLayer = layer('toolui-ripple-layer');
  doc.addEventListener('pointermove', onPointerMove, { passive: true });
  doc.addEventListener('pointerdown', ripple, { passive: true });
  doc.addEventListener('mouseleave', hideSpotlight);
  window.addEventListener('blur', hideSpotlight);
}
