// The sample data set of the stand-in server: a few substances and mixtures
// with their statements and pictograms, a company, users and a register file
// with items, so that the program runs on a fresh machine.

#include "tests/peer/PeerServer.h"

namespace ulvek::peer {

void TPeerServer::FillSample() {
  using json = nlohmann::ordered_json;
  const std::string ref = "ulvek";
  struct Substance {
    int64_t Id;
    const char* Name;
    const char* Cas;
    const char* Ec;
    std::vector<const char*> H;
    std::vector<const char*> Ghs;
  };
  const Substance substances[] = {
      {1, "Ethanol", "64-17-5", "200-578-6", {"H225", "H319"}, {"GHS02", "GHS07"}},
      {2, "Acetone", "67-64-1", "200-662-2", {"H225", "H319", "H336"}, {"GHS02", "GHS07"}},
      {3, "Sodium hydroxide", "1310-73-2", "215-185-5", {"H290", "H314"}, {"GHS05"}},
      {4, "Methanol", "67-56-1", "200-659-6", {"H225", "H301", "H311", "H331", "H370"}, {"GHS02", "GHS06", "GHS08"}},
      {5, "Toluene", "108-88-3", "203-625-9", {"H225", "H304", "H315", "H336", "H361d", "H373"}, {"GHS02", "GHS07", "GHS08"}},
  };
  for (const auto& s : substances) {
    json d = json::object();
    d["n"] = s.Name;
    d["cas"] = s.Cas;
    d["ec"] = s.Ec;
    d["h"] = s.H;
    d["ghs"] = s.Ghs;
    PutRow("eccs", ref, s.Id, d, "CZ", s.Cas, s.Id);
  }
  const std::pair<const char*, const char*> statements[] = {
      {"H225", "Highly flammable liquid and vapour."}, {"H290", "May be corrosive to metals."},
      {"H301", "Toxic if swallowed."}, {"H304", "May be fatal if swallowed and enters airways."},
      {"H311", "Toxic in contact with skin."}, {"H314", "Causes severe skin burns and eye damage."},
      {"H315", "Causes skin irritation."}, {"H319", "Causes serious eye irritation."},
      {"H331", "Toxic if inhaled."}, {"H336", "May cause drowsiness or dizziness."},
      {"H361d", "Suspected of damaging the unborn child."}, {"H370", "Causes damage to organs."},
      {"H373", "May cause damage to organs through prolonged or repeated exposure."}};
  int64_t id = 1;
  for (const auto& [code, text] : statements) PutRow("ghshp", ref, id++, json{{"n", code}, {"t", text}}, "EN", code);
  const char* pictograms[] = {"GHS01", "GHS02", "GHS03", "GHS04", "GHS05", "GHS06", "GHS07", "GHS08", "GHS09"};
  id = 1;
  for (const char* p : pictograms) PutRow("class", ref, id++, json{{"n", p}}, "A", p);
  // the customer's own rows
  const std::string cust = "CUST1";
  PutRow("company", cust, 2000001, json{{"n", "Sample Chemicals s.r.o."}, {"ico", "12345678"}, {"city", "Brno"}});
  PutRow("user", cust, 2000001, json{{"n", "admin"}, {"mail", "admin@example.invalid"}, {"ur", 255}});
  PutRow("user", cust, 2000002, json{{"n", "guest"}, {"mail", ""}, {"ur", 1}});
  PutRow("msds", cust, 2000001,
         json{{"n", "Cleaning mixture A"}, {"components", json::array({json{{"id", 1}, {"w", 30}}, json{{"id", 3}, {"w", 2}}})}},
         "A", "Cleaning mixture A");
}

}  // namespace ulvek::peer
