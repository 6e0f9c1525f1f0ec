// The stand-in's answers for the company editor:
//  - "gps" (a pending job, body {"address"}): the sample towns have fixed
//    coordinates (binary fractions, so that their degree texts are exact);
//    the answer is {"Status":"Ok","Latitude","Longitude","address","HTML"}
//    with a map page of our own, entity-encoded as the central server sends
//    it: a 512 x 384 map area, 1/1024 degree per pixel around the town, whose
//    click writes "lon,lat" into the element "marker" and whose mouse moves
//    write into "position". No outside resources. An address without a
//    sample town answers the status "NotFound".
//  - "service" with "cmd" "s2s": the account test answers by its "subject":
//    "s2s-ok" status 200, "s2s-denied" 401 with a JSON body holding
//    "error_description", "s2s-locked" 555 with a plain body, any other 503.
//    The "result" is the JSON text {"status","body"}. Other commands go to
//    the service answer registered before.

#include <locale>
#include <sstream>

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

struct TPeerTown {
  const char* Name;
  double Latitude;
  double Longitude;
};

const TPeerTown kPeerTowns[] = {
    {"Pardubice", 50.03125, 15.78125},
    {"Brno", 49.1875, 16.59375},
    {"Ostrava", 49.828125, 18.265625},
};

std::string PeerHtmlEncode(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PeerNumber(double v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(12);
  s << v;
  return s.str();
}

std::string PeerMapPage(const TPeerTown& town, const std::string& address) {
  const std::string lat = PeerNumber(town.Latitude), lon = PeerNumber(town.Longitude);
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>map</title><style>"
         "body{margin:0;font:13px sans-serif;background:#eef3ee}"
         "#map{position:relative;width:512px;height:384px;margin:8px;border:1px solid #789;"
         "background-color:#dfe9d8;background-image:linear-gradient(#c9d6c4 1px,transparent 1px),"
         "linear-gradient(90deg,#c9d6c4 1px,transparent 1px);background-size:32px 32px;cursor:crosshair}"
         "#pin{position:absolute;left:250px;top:178px;width:12px;height:12px;border-radius:6px;"
         "background:#c0392b;border:2px solid #fff}"
         "#info{margin:0 8px}</style></head><body>"
         "<div id=\"map\"><div id=\"pin\"></div></div>"
         "<div id=\"info\">" + PeerHtmlEncode(address) +
         ": <span id=\"marker\">" + lon + "," + lat + "</span> <span id=\"position\"></span></div>"
         "<script>(function(){var lat0=" + lat + ",lon0=" + lon + ";"
         "var map=document.getElementById('map');"
         "function at(e){var r=map.getBoundingClientRect();var x=Math.round(e.clientX-r.left-1),"
         "y=Math.round(e.clientY-r.top-1);return {x:x,y:y,text:(lon0+(x-256)/1024)+','+(lat0-(y-192)/1024)};}"
         "map.addEventListener('click',function(e){var p=at(e);"
         "document.getElementById('marker').innerHTML=p.text;var pin=document.getElementById('pin');"
         "pin.style.left=(p.x-6)+'px';pin.style.top=(p.y-6)+'px';});"
         "map.addEventListener('mousemove',function(e){document.getElementById('position').innerText=at(e).text;});"
         "})();</script></body></html>";
}

json PeerGeocode(TPeerServer::Impl& impl, const json& env) {
  const json body = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
  if (!body.is_object() || !body.contains("address") || !body["address"].is_string())
    return impl.Failure(400, "bad address");
  const std::string address = body["address"];
  for (const TPeerTown& town : kPeerTowns) {
    if (address.find(town.Name) == std::string::npos) continue;
    json r = json::object();
    r["Status"] = "Ok";
    r["Latitude"] = town.Latitude;
    r["Longitude"] = town.Longitude;
    r["address"] = address + ", CZ";
    r["HTML"] = PeerHtmlEncode(PeerMapPage(town, address));
    return impl.Answer("Ok", json::array({r}));
  }
  return impl.Answer("Ok", json::array({json{{"Status", "NotFound"}}}));
}

json PeerS2STest(TPeerServer::Impl& impl, const json& document) {
  const std::string subject = document.is_object() ? document.value("subject", std::string()) : std::string();
  json reply = json::object();
  if (subject == "s2s-ok") {
    reply["status"] = 200;
    reply["body"] = "";
  } else if (subject == "s2s-denied") {
    reply["status"] = 401;
    reply["body"] = json{{"error", "invalid_client"}, {"error_description", "The API key is not valid"}}.dump();
  } else if (subject == "s2s-locked") {
    reply["status"] = 555;
    reply["body"] = "Account locked";
  } else {
    reply["status"] = 503;
    reply["body"] = "Service unavailable";
  }
  json r = json::object();
  r["status"] = "Ok";
  r["result"] = reply.dump();
  return impl.Answer("Ok", r);
}

}  // namespace

void RegisterCompanyKinds(TPeerServer::Impl& impl) {
  impl.Functions["gps"] = [&impl](const json& env) { return PeerGeocode(impl, env); };
  auto previous = impl.Functions["service"];
  impl.Functions["service"] = [&impl, previous](const json& env) {
    const json data = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
    if (data.is_object() && data.value("cmd", std::string()) == "s2s") return PeerS2STest(impl, data["p1"]);
    return previous ? previous(env) : impl.Failure(404, "unknown function service");
  };
}

}  // namespace ulvek::peer
