// The small browser client of the stand-in server: asks "init" and shows
// what it answers (translations and the register files); logs a user in
// (from its form, or from "#user=NAME&password=SECRET" in its address, a
// fixture for tests) and shows the rows of the first register file with a
// link to each item's safety card.
(function () {
  function byId(id) { return document.getElementById(id); }
  function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); }
  function getJson(path) {
    return fetch(path, { credentials: 'same-origin' }).then(function (r) {
      if (!r.ok) throw new Error(path + ': ' + r.status);
      return r.text();
    }).then(function (t) { return t ? JSON.parse(t) : null; });
  }
  function base64(text) {
    return btoa(String.fromCharCode.apply(null, new TextEncoder().encode(text)));
  }
  function showRows(file, data) {
    var table = byId('rows');
    var body = table.tBodies[0];
    clear(body);
    (data.rows || []).forEach(function (row) {
      var tr = document.createElement('tr');
      tr.className = 'item';
      var name = document.createElement('td');
      name.textContent = row.nazev_prod;
      var places = document.createElement('td');
      places.textContent = (row.aou || []).join(', ');
      var card = document.createElement('td');
      var link = document.createElement('a');
      link.href = 'api/scard/' + file.id + '/' + row.id;
      link.textContent = 'karta';
      card.appendChild(link);
      tr.appendChild(name);
      tr.appendChild(places);
      tr.appendChild(card);
      body.appendChild(tr);
    });
    table.hidden = false;
    byId('state').textContent = file.name + ': ' + (data.rows || []).length + ' položek';
  }
  function show(data) {
    byId('state').textContent = 'locale: ' + (data.locale || '-') + ', version: ' + (data.verze || '-');
    if (data.support && data.support.title) byId('title').textContent = data.support.title.split('\n')[0];
    var files = byId('files');
    clear(files);
    (data.files || []).forEach(function (f) {
      var li = document.createElement('li');
      li.textContent = f.name + ' (' + f.company + ')';
      files.appendChild(li);
    });
    var list = byId('translations');
    clear(list);
    var t = data.translate || {};
    Object.keys(t).forEach(function (k) {
      var dt = document.createElement('dt');
      dt.textContent = k;
      var dd = document.createElement('dd');
      dd.textContent = t[k];
      list.appendChild(dt);
      list.appendChild(dd);
    });
    return data;
  }
  function loggedIn(user) {
    byId('login').hidden = true;
    return getJson('api/init/').then(show).then(function (data) {
      var first = (data.files || [])[0];
      if (!first) return;
      return getJson('api/files/' + first.id).then(function (rows) { showRows(first, rows); });
    });
  }
  function logIn(user, password) {
    var value = base64(JSON.stringify({ User: user, Password: password }));
    return fetch('api/login/?VALUE=' + encodeURIComponent(value), { credentials: 'same-origin' })
      .then(function (r) { return r.text(); })
      .then(function (t) {
        if (!t) {
          byId('login-message').textContent = 'Přihlášení se nezdařilo';
          return;
        }
        return loggedIn(JSON.parse(t));
      });
  }
  byId('login').addEventListener('submit', function (e) {
    e.preventDefault();
    logIn(byId('login-user').value, byId('login-password').value);
  });
  getJson('api/init/')
    .then(show)
    .then(function () {
      var hash = new URLSearchParams(location.hash.replace(/^#/, ''));
      if (hash.get('user') && hash.get('password')) return logIn(hash.get('user'), hash.get('password'));
    })
    .catch(function () { byId('state').textContent = 'init: no answer'; });
})();
