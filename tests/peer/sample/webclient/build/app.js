// The small browser client of the stand-in server: asks "init" and shows
// what it answers (translations and the register files).
(function () {
  function show(data) {
    var state = document.getElementById('state');
    state.textContent = 'locale: ' + (data.locale || '-') + ', version: ' + (data.verze || '-');
    var files = document.getElementById('files');
    (data.files || []).forEach(function (f) {
      var li = document.createElement('li');
      li.textContent = f.name + ' (' + f.company + ')';
      files.appendChild(li);
    });
    var list = document.getElementById('translations');
    var t = data.translate || {};
    Object.keys(t).forEach(function (k) {
      var dt = document.createElement('dt');
      dt.textContent = k;
      var dd = document.createElement('dd');
      dd.textContent = t[k];
      list.appendChild(dt);
      list.appendChild(dd);
    });
  }
  fetch('api/init/', { credentials: 'same-origin' })
    .then(function (r) { return r.json(); })
    .then(show)
    .catch(function () { document.getElementById('state').textContent = 'init: no answer'; });
})();
