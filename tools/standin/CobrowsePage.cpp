/*
 * Returns the co-browsing page as one fixed HTML document with an inline script. On load, the
 * script replaces handlers on the host's `qvDesktop` object. Each call to a handler is logged in
 * three places: in the `log` div, in `window.cobrowseReceived`, and as a JSON POST to the record
 * path. `publish` shows the three flags and reports them to the host as strings through
 * `qvDesktop.stateChanged`. Because the script ends by calling `publish`, the host gets the
 * starting flags (false, false, true) before any call arrives.
 */
#include "tools/standin/CobrowsePage.h"

// The raw literal ends only at `)PAGE"`, so the page can hold quotes and backslashes as written.
// It must never contain that delimiter itself.
QByteArray CobrowsePage::html()
{
    // In the script, `utf8` decodes base64 to bytes, writes each byte as a two-digit percent
    // escape and lets decodeURIComponent rebuild UTF-8 text; bytes C3 A9 become "%c3%a9", which is
    // one character. Only `redirectResult(true)` clears `canRedirect`, while `redirect` just asks
    // the host to confirm.
    return QByteArrayLiteral(R"PAGE(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Co-browsing (stand-in)</title>
<style>
  body { font-family: Arial, sans-serif; font-size: 12px; margin: 6px; }
  #state { color: #555555; margin-bottom: 6px; }
  #log div { border-bottom: 1px solid #eeeeee; padding: 2px 0; white-space: pre-wrap; }
</style>
</head>
<body>
<div id="state"></div>
<div id="log"></div>
<script>
(function () {
    "use strict";
    var received = [];
    var following = false, highlighting = false, canRedirect = true;
    window.cobrowseReceived = received;

    function record(call, args) {
        var entry = { call: call, args: args };
        received.push(entry);
        var line = document.createElement("div");
        line.appendChild(document.createTextNode(call + " " + JSON.stringify(args)));
        document.getElementById("log").appendChild(line);
        try {
            var request = new XMLHttpRequest();
            request.open("POST", "/desktop3/record", true);
            request.setRequestHeader("Content-Type", "application/json");
            request.send(JSON.stringify(entry));
        } catch (e) {
        }
    }

    function publish() {
        document.getElementById("state").textContent = "following: " + following + ", highlighting: " +
            highlighting + ", redirect: " + canRedirect;
        qvDesktop.stateChanged(String(following), String(highlighting), String(canRedirect));
    }

    function utf8(base64) {
        var bytes = atob(base64), encoded = "";
        for (var i = 0; i < bytes.length; ++i)
            encoded += "%" + ("0" + bytes.charCodeAt(i).toString(16)).slice(-2);
        return decodeURIComponent(encoded);
    }

    // The properties the console sets arrive as plain assignments; they are recorded when
    // the console next calls in, and can be read back at any time.
    qvDesktop.messageReceived = function (data) { record("messageReceived", [utf8(data)]); };
    qvDesktop.moveMouse = function () { record("moveMouse", Array.prototype.slice.call(arguments)); };
    qvDesktop.follow = function () { following = !following; record("follow", []); publish(); };
    qvDesktop.highlight = function () { highlighting = !highlighting; record("highlight", []); publish(); };
    qvDesktop.redirect = function () { record("redirect", []); qvDesktop.confirmRedirect(); };
    qvDesktop.redirectResult = function (ok) {
        record("redirectResult", [ok]);
        if (ok === true) {
            canRedirect = false;
            qvDesktop.sendMessage("cobrowse", "redirect " + (qvDesktop.currentUrl || ""), "false");
            qvDesktop.pushInformation("The visitor's browser was asked to follow the operator.");
            publish();
        }
    };
    qvDesktop.stop = function () { record("stop", []); };
    qvDesktop.properties = function () {
        return JSON.stringify({ WTF: qvDesktop.WTF, vid: qvDesktop.vid, language: qvDesktop.language,
                                currentUrl: qvDesktop.currentUrl });
    };
    publish();
})();
</script>
</body>
</html>
)PAGE");
}
