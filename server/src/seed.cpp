// Demo and scale data. All names, places and texts are made up here.
#include "seed.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "store/auth_store.h"
#include "store/case_store.h"
#include "text.h"

namespace pellam {

namespace {

// Fills an empty database with made-up offices, people and cases, for a small demo or a large load
// run. parse_seed turns the option text into a SeedSpec, and seed_database acts on it, stopping
// early if users or organizations already exist. It then opens one transaction and drives a
// Seeder, which writes organizations and users first, memberships next, and then the contents of
// each office. Names, amounts and ids are drawn from the one Rng the Seeder owns, so adding,
// removing or moving a draw changes the rows that follow. Times are counted back from the day of
// the run.
class Rng {
 public:
  // Equal seeds give equal sequences, since the seed is the whole state.
  explicit Rng(uint64_t seed) : s_(seed) {}
  // This is SplitMix64: the state moves on by a fixed odd step, and the two multiply-and-shift
  // rounds scramble a copy of it. Unsigned arithmetic wraps by definition, so overflow here is
  // intended. Because the step is odd, the state passes through all 2^64 values before it repeats.
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be above zero: zero would divide by zero, and a negative n would turn
  // into a huge unsigned divisor.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // Compares a draw in steps of one millionth with p, so 0.12 is true for the draws 0 to 119999
  // out of a million. It uses up one draw whatever p is.
  bool chance(double p) { return static_cast<double>(next() % 1000000) / 1000000.0 < p; }
  // The list must not be empty, because below() needs a positive size. The result is a reference
  // into the list, so the list has to outlive it unless the caller copies.
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(below(static_cast<int>(v.size())))]; }
  // A UUID-shaped id drawn from this generator, so seeded ids repeat between runs.
  std::string id() {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Each of the 16 bytes takes a draw of its own and gives two hex digits. With the four dashes
    // the id is 36 characters long, grouped 8-4-4-4-12.
    for (int i = 0; i < 16; ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
      auto b = static_cast<unsigned>(next() & 0xFF);
      // Puts 4 in the high half of byte 6, the version digit of a random UUID. For example 0xA7
      // becomes 0x47.
      if (i == 6) b = (b & 0x0F) | 0x40;
      // Forces the top two bits of byte 8 to 10, the standard UUID variant, so the digit after the
      // third dash is 8, 9, a or b.
      if (i == 8) b = (b & 0x3F) | 0x80;
      out += hex[b >> 4];
      out += hex[b & 15];
    }
    return out;
  }

 private:
  uint64_t s_;
};

// Terms an office tracks: words that show up in case titles and summaries
// first, then numbered ones once those run out.
std::vector<std::string> tracked_terms(int count) {
  // The order matters: a count of 4 gives passport, eviction, pension and mould. The list holds 56
  // words.
  static const std::vector<std::string> words = {
      "passport", "eviction", "pension",  "mould",    "visa",     "benefit",  "disability", "housing",
      "tax",      "repair",   "landlord", "heating",  "permit",   "licence",  "school",     "hospital",
      "doctor",   "road",     "noise",    "parking",  "bus",      "water",    "flood",      "rent",
      "deposit",  "fine",     "court",    "refund",   "grant",    "loan",     "carer",      "child",
      "veteran",  "farm",     "fishing",  "border",   "citizen",  "sponsor",  "appeal",     "delay",
      "urgent",   "funeral",  "travel",   "renewal",  "payment",  "arrears",  "insurance",  "claim",
      "employer", "wage",     "contract", "trade",    "internet", "phone",    "mail",       "letter"};
  std::vector<std::string> out;
  // count must not be negative, since the cast would turn it into an enormous size. parse_seed
  // lets through only 0 and up.
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto index = static_cast<size_t>(i);
    // The numbers carry on from the position in the whole list, so the first one after the 56
    // words is "term 57", not "term 1".
    out.push_back(index < words.size() ? words[index] : "term " + std::to_string(i + 1));
  }
  return out;
}

// pick() takes its draw modulo the list size, so adding or removing a name changes which entry a
// given draw lands on and with it the seeded people.
const std::vector<std::string> kFirst = {
    "Amara", "Benoit", "Chloe", "Darnell", "Elena", "Farid", "Gwen", "Hamish", "Ines", "Jasper", "Keira", "Luca",
    "Maren", "Nadim", "Odette", "Pavel", "Quinn", "Rosalind", "Soren", "Talia", "Umar", "Vera", "Wendell", "Ximena",
    "Yusuf", "Zora", "Anselm", "Brigid", "Cormac", "Delphine", "Emeka", "Freya", "Gideon", "Halina", "Idris", "Juno",
    "Kofi", "Liesel", "Mateo", "Noor", "Orla", "Piers", "Rhiannon", "Silas", "Tamsin", "Ulla", "Viktor", "Winona",
    "Yara", "Zeke", "Marguerite", "Theo", "Aditi", "Bram", "Celeste", "Dmitri", "Esme", "Florian", "Greta", "Hugo"};
const std::vector<std::string> kLast = {
    "Abernathy", "Brightwater", "Castellane", "Dunmore", "Eskildsen", "Fairbairn", "Galloway", "Holloway", "Iverson",
    "Jovanovic", "Kettering", "Lindqvist", "Mbeki", "Northcott", "Okonkwo", "Pellegrini", "Quarrington", "Rasmussen",
    "Szabo", "Thibodeau", "Underhill", "Vasquez", "Whitlock", "Yamamura", "Zielinski", "Ashdown", "Barrowman",
    "Coutinho", "Desrosiers", "Ellison", "Ferreira", "Goldberg", "Haddad", "Ingram", "Kowalczyk", "Laframboise",
    "MacAllister", "Nakashima", "Oyelaran", "Petrakis", "Renaud", "Sandoval", "Tremblay-Hart", "Vandermeer", "Wojcik",
    "Achterberg", "Bellweather", "Cruickshank", "Dalgleish", "Featherstone"};
const std::vector<std::string> kStreets = {"Maple Row", "Ferry Road", "Birch Crescent", "Mill Street", "Orchard Lane",
                                           "Quarry Road", "Lakeview Drive", "Station Street", "Heron Way",
                                           "Tannery Court", "Willow Bend", "Granary Avenue"};
// Repeated entries act as weights: English comes up in 3 of 10 draws, French in 2, and each other
// language in 1.
const std::vector<std::string> kLanguages = {"English", "English", "English", "French", "French", "Arabic",
                                             "Punjabi", "Tagalog", "Spanish", "Portuguese"};

// One subject area with the texts and agencies that belong together. A case draws its title,
// summary and agency from the same Category, but each on its own, so within a category any title
// can meet any summary. agency_kind is stored on the contact, while role is stored on the link
// between case and contact.
struct Category {
  std::string name;
  std::vector<std::string> titles;
  std::vector<std::string> summaries;
  std::string agency_kind;
  // These names are the keys by which a case finds its contact, so they must differ across all
  // categories. A name used twice would leave the map with the later contact only.
  std::vector<std::string> agencies;
  std::string role;
};

// The list is built on the first call and then shared, so references to its entries stay valid for
// the rest of the run.
const std::vector<Category>& categories() {
  static const std::vector<Category> v = {
      {"Passport",
       {"Passport needed urgently for travel", "Passport renewal delayed", "Child passport application stuck",
        "Lost passport before family trip", "Passport name change not processed"},
       {"Travelling for a funeral next week and the application shows no progress.",
        "Applied in person eight weeks ago; the tracking page has not changed since.",
        "The application was returned for a missing guarantor signature and resubmitted.",
        "Needs proof of urgent travel accepted so the passport can be picked up in time."},
       "government_office",
       {"Passport Office - Regional Desk", "Passport Processing Centre"},
       "agency"},
      {"Immigration",
       {"Spousal sponsorship processing delay", "Work permit extension pending", "Visitor visa refused for parent",
        "Permanent resident card renewal overdue", "Citizenship test date not scheduled"},
       {"The sponsorship file has passed the posted processing time and no request for documents arrived.",
        "Current permit expires soon; maintained status letter requested from the department.",
        "Parent was refused a visitor visa for the grandchild's birth; asking for the reasons.",
        "Waiting on biometrics instructions after the online application."},
       "government_office",
       {"Immigration Processing Centre", "Immigration Liaison Unit"},
       "agency"},
      {"Pensions",
       {"Old age pension payments stopped", "Disability pension application delayed",
        "Survivor pension not received", "Income supplement renewal missed", "Pension overpayment letter"},
       {"Payments stopped after a change of address; no letter received.",
        "Medical reports were sent in March and the file still shows as incomplete.",
        "Spouse passed away in the winter and the survivor benefit has not started.",
        "Received a letter asking to repay an overpayment that the constituent disputes."},
       "government_office",
       {"Pension Services Office", "Pension Appeals Unit"},
       "agency"},
      {"Employment Insurance",
       {"Employment insurance claim not processed", "Employment insurance benefits clawed back",
        "Record of employment missing", "Sickness benefit delayed", "Parental benefit start date wrong"},
       {"Claim filed five weeks ago with no decision; rent is due at the end of the month.",
        "Benefits clawed back after a late record of employment from the former employer.",
        "The employer has not issued the record of employment despite two requests.",
        "The medical certificate was uploaded but the claim still asks for it."},
       "government_office",
       {"Employment Insurance Centre", "Service Centre - Employment Desk"},
       "agency"},
      {"Taxes",
       {"Tax reassessment dispute", "Child benefit payments stopped", "Tax refund delayed",
        "Sales tax credit missing", "Disability tax credit application"},
       {"Reassessment for two past years with a large balance owing; documents were already supplied.",
        "Child benefit stopped after a marital status update that was entered wrongly.",
        "Refund held for review for over four months.",
        "Doctor completed the form; waiting on a decision for the credit."},
       "government_office",
       {"Revenue Agency - Taxpayer Services", "Benefits Enquiries Line"},
       "agency"},
      {"Housing",
       {"Eviction notice from landlord", "Repairs not done in social housing", "Waitlist for affordable housing",
        "Utility disconnection threatened", "Mould in rental unit"},
       {"Notice to end tenancy received; the constituent believes it is retaliation for a repair request.",
        "Heating has not worked properly since October and the housing provider has not responded.",
        "On the affordable housing list for three years with a medical priority request pending.",
        "Disconnection notice for unpaid arrears; asking about emergency assistance."},
       "municipality",
       {"Housing Services - Municipal Office", "Tenant Rights Clinic"},
       "housing_provider"},
      {"Veterans",
       {"Veterans disability claim delayed", "Service records request", "Veteran pension review",
        "Long-term care bed for veteran"},
       {"Disability claim submitted last year; still waiting on an adjudicator.",
        "Needs service records to support a benefit application.",
        "Family asking for help with a priority access bed."},
       "government_office",
       {"Veterans Services Office", "Veterans Case Management"},
       "agency"},
      {"Health cards",
       {"Health card renewal stuck", "Health card lost before surgery", "Out-of-province coverage question",
        "Newcomer waiting period for coverage"},
       {"Renewal rejected over a photo issue; appointment next week.",
        "Surgery is scheduled and the card has not arrived.",
        "Moved recently and the clinic is refusing to bill the old card."},
       "ministry",
       {"Ministry of Health - Coverage Branch", "Health Card Service Counter"},
       "agency"},
      {"Student loans",
       {"Student loan repayment assistance", "Student grant recalculation"},
       {"Applied for repayment assistance after losing hours at work.",
        "Grant reduced after an income verification error."},
       "government_office",
       {"Student Financial Aid Office"},
       "agency"},
      {"Municipal services",
       {"Pothole on residential street", "Bus stop shelter removed", "Snow clearing missed on lane"},
       {"Reported to the city twice with no repair date.", "Seniors on the street rely on the shelter."},
       "municipality",
       {"City Works Department", "Transit Customer Office"},
       "municipality"},
      {"Certificates & greetings",
       {"Greeting for 100th birthday", "Anniversary certificate request", "Congratulatory letter for graduation"},
       {"Family asks for a certificate for a 100th birthday party next month.",
        "Couple celebrating their 60th wedding anniversary."},
       "nonprofit",
       {"Riverside Seniors Centre"},
       "organizer"},
  };
  return v;
}

const std::vector<std::string> kNoteBodies = {
    "Called the constituent back and confirmed the details.",
    "Sent the consent form by e-mail; waiting for the signed copy.",
    "Escalated through the liaison line; expect an answer within ten business days.",
    "Constituent dropped off copies of the letters at the front desk.",
    "Department confirmed the file is with a senior officer.",
    "Left a voicemail; will try again tomorrow morning.",
    "Constituent is anxious about the timeline; promised an update on Friday.",
    "Checked the portal: status changed to in review."};
const std::vector<std::string> kCallBodies = {
    "Spoke with the officer; they need one more document.", "Left a message with the liaison desk.",
    "Officer confirmed the payment is scheduled.", "Constituent called to ask for an update.",
    "Discussed options; the constituent will gather the receipts."};
// Each text is a short heading, a blank line and the message, and goes into the interaction's body
// as one string.
const std::vector<std::string> kEmailBodies = {
    "Update on your file\n\nWe heard back from the department today and will follow up next week.",
    "Documents needed\n\nCould you send us a copy of the letter you received?",
    "Your request\n\nThank you for reaching out. We have opened a file and will be in touch.",
    "Following up\n\nThe department has confirmed receipt of your application."};

// A null description is stored as no value rather than as an empty text.
struct LabelSeed {
  const char* name;
  const char* color;
  const char* description;
};
// Order is part of the contract: office() addresses labels by position. Entries 0 to 5 have a
// group before the slash, with the two Housing ones at 0 and 1, and entries 6 to 9 have no group.
// A new label put in the middle would shift these ranges and needs the index arithmetic in
// office() changed with it.
const std::vector<LabelSeed> kLabels = {
    {"Housing/Eviction", "#E0609A", "Notice to end tenancy or eviction order."},
    {"Housing/Repairs", "#F07A5A", nullptr},
    {"Benefits/Employment insurance", "#4A9AD1", nullptr},
    {"Benefits/Pension", "#3FA89A", nullptr},
    {"Stage/Escalated", "#B0367A", "Raised with the minister's office or a senior official."},
    {"Stage/Awaiting letter", "#E9A21B", nullptr},
    {"Follow-up", "#7B3FC4", "Needs a call back this week."},
    {"Seniors", "#5E9E67", nullptr},
    {"Newcomer", "#9D6FE0", nullptr},
    {"Media interest", "#8A6A55", "A reporter has asked about this."}};

// subject may be null and is then stored as no value. uses becomes the starting use_count.
struct TemplateSeed {
  const char* name;
  const char* category;
  const char* subject;
  const char* body;
  bool shared;
  int uses;
};
// The names in braces are stored as written; nothing in the seeding step fills them in.
const std::vector<TemplateSeed> kTemplates = {
    {"Acknowledgement", "General", "We received your request",
     "Dear {first_name},\n\nThank you for contacting our office. We have opened file {case_id} and {staffer_name} "
     "will be your contact.\n\nKind regards,\n{staffer_name}",
     true, 142},
    {"Passport urgent travel", "Passport", "Your passport application",
     "Dear {first_name},\n\nWe have contacted {agency} about your application and asked for urgent processing. "
     "Please keep your proof of travel at hand.\n\n{staffer_name}",
     true, 57},
    {"Appointment offer", "General", "Meeting with our office",
     "Hello {first_name},\n\nWe can meet you at the office at one of these times:\n{appointment_slots}\n\n"
     "Reply with the time that suits you.\n\n{staffer_name}",
     true, 33},
    {"Consent form request", "General", "Consent form needed",
     "Dear {first_name},\n\nBefore we can speak with {agency} on your behalf we need your signed consent form. "
     "Please return it by e-mail or drop it off at the office.\n\n{staffer_name}",
     true, 88},
    {"Housing resources", "Housing", "Housing help in our area",
     "Dear {first_name},\n\nHere are the tenant and housing services we mentioned. We have also written to {agency} "
     "about file {case_id}.\n\n{staffer_name}",
     true, 21},
    {"File closed", "General", "Your file is closed",
     "Dear {first_name},\n\nWe are glad the matter is settled and have closed file {case_id}. Contact us any time."
     "\n\n{staffer_name}",
     true, 64},
    {"Pension follow-up", "Pensions", "Update on your pension",
     "Dear {first_name},\n\n{agency} confirmed that your file is being reviewed. We will write again once we hear "
     "more.\n\n{staffer_name}",
     true, 12},
    {"My draft: greeting certificate", "Certificates & greetings", nullptr,
     "Hello {first_name},\n\nThe certificate is ready for pick-up at the office.\n\n{staffer_name}", false, 3}};

// Filled by position, and all the fields are strings, so two swapped values would still compile.
// id starts out blank and has to be set from Seeder::org() before the Office goes to office(),
// which stamps it on the rows it writes.
struct Office {
  std::string id, name, slug, city_a, city_b, city_c, province, postal_prefix, riding;
};

// seconds is negative for times in the past, as in -600 * 86400 for 600 days before base.
std::string date_offset(int64_t base, int64_t seconds) { return iso_time(base + seconds); }

// Holds what the insert methods share: the connection, the generator, the password hash and the
// clock reading. It opens no transaction itself; the caller wraps the calls in one.
class Seeder {
 public:
  // The clock is read once here, so a long run measures ages from one fixed moment even if
  // midnight passes meanwhile.
  Seeder(Connection& c, uint64_t seed, const std::string& password_hash, const std::string& data_dir)
      : c_(c), rng_(seed), hash_(password_hash), data_dir_(data_dir) {
    auto now = now_seconds();
    // Cuts the time down to midnight UTC. With now = 1000000, the remainder is 49600 and today_
    // becomes 950400.
    today_ = now - now % 86400;
    now_ = now;
  }

  // Returns the new id, which memberships and office rows need, so this comes before them. The 600
  // days put the organization ahead of its oldest content, which goes back 569 days at most.
  std::string org(const std::string& name, const std::string& slug) {
    auto id = rng_.id();
    c_.query("INSERT INTO organizations (id, name, slug, created_at) VALUES (?,?,?,?)", id, name, slug,
             date_offset(today_, -600 * 86400))
        .run();
    return id;
  }

  // Each user gets the same stored hash, so one password opens all the seeded accounts. The
  // returned User carries the new id for member() and for the staff lists.
  User user(const std::string& name, const std::string& email) {
    User u{rng_.id(), name, email};
    c_.query("INSERT INTO users (id, name, email, password_hash, created_at) VALUES (?,?,?,?,?)", u.id, u.name, u.email,
             hash_, date_offset(today_, -600 * 86400))
        .run();
    return u;
  }

  // Both the organization and the user must have been inserted before this links them.
  void member(const std::string& org, const User& u, const char* role) {
    c_.query("INSERT INTO memberships (org_id, user_id, role) VALUES (?,?,?)", org, u.id, role).run();
  }

  // Fills one office. `cases` cases, `people` constituents; `light` keeps
  // per-case extras few (for the scale office).
  void office(const Office& o, const std::vector<User>& staff, int people, int cases, bool light,
              std::optional<int> keywords = std::nullopt) {
    std::vector<std::string> constituents;
    std::vector<std::string> persons;  // search text per constituent
    for (int i = 0; i < people; ++i) {
      auto id = rng_.id();
      auto first = rng_.pick(kFirst), last = rng_.pick(kLast);
      std::optional<std::string> preferred;
      if (rng_.chance(0.08)) preferred = rng_.pick(kFirst);
      // Half the people live in city_a. The second draw splits the rest, leaving about a quarter
      // each for city_b and city_c.
      auto city = rng_.chance(0.5) ? o.city_a : rng_.chance(0.5) ? o.city_b : o.city_c;
      // The address is built, and its number from 10 to 99 drawn, even for people who end up
      // without one. has_email decides further down whether it is used.
      std::string email = lower_ascii(first) + "." + lower_ascii(last) + std::to_string(rng_.below(90) + 10) +
                          "@example.org";
      char phone[32];
      std::snprintf(phone, sizeof phone, "555-%03d-%04d", 100 + rng_.below(900), rng_.below(10000));
      char postal[16];
      // Adds digit, letter, digit to the office's prefix, so K7R can become "K7R 4B2".
      std::snprintf(postal, sizeof postal, "%s %d%c%d", o.postal_prefix.c_str(), rng_.below(10),
                    static_cast<char>('A' + rng_.below(26)), rng_.below(10));
      // Lands 10 to 569 days back, at 09:00 UTC.
      auto created = date_offset(today_, -static_cast<int64_t>(rng_.below(560) + 10) * 86400 + 9 * 3600);
      std::string address = std::to_string(rng_.below(400) + 1) + " " + rng_.pick(kStreets);
      // The insert below draws with below(6), which must match the length of this list.
      const char* household_kinds[] = {"Lives alone", "Couple", "Family of four", "Single parent, two children",
                                       "Lives with adult son", "Shared house"};
      // Must stay in step with the below(5) in the insert. Listing phone twice gives it two
      // chances in five.
      const char* methods[] = {"email", "phone", "phone", "mail", "walk_in"};
      // About 12 people in 100 have no e-mail. The flag is kept because the row and the search
      // text further down must agree on it.
      bool has_email = !rng_.chance(0.12);
      // Values bind by position, so a new column needs its name, its question mark and its value
      // at the same place in all three lists.
      c_.query("INSERT INTO constituents (id, org_id, first_name, last_name, preferred_name, email, phone, "
               "address_line1, address_line2, city, province, postal_code, country, language, riding, household, "
               "preferred_contact, consent_on_file, consent_at, created_at) VALUES "
               "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
               id, o.id, first, last, preferred, has_email ? std::optional<std::string>(email) : std::nullopt,
               std::string(phone), address, rng_.chance(0.2) ? std::optional<std::string>("Unit " + std::to_string(rng_.below(30) + 1)) : std::nullopt,
               city, o.province, std::string(postal), "Canada", rng_.pick(kLanguages), o.riding,
               std::string(household_kinds[rng_.below(6)]), std::string(methods[rng_.below(5)]),
               rng_.chance(0.7), rng_.chance(0.7) ? std::optional<std::string>(created) : std::nullopt, created)
          .run();
      if (!light) {
        c_.query("INSERT INTO constituent_audit (id, constituent_id, action, field, old_value, new_value, actor_name, at) "
                 "VALUES (?,?,'created','record',NULL,NULL,?,?)",
                 rng_.id(), id, rng_.pick(staff).name, created)
            .run();
        // A quarter of the people also get a phone change in their history. newphone is bound as
        // old_value and phone as new_value, so the history ends on the number stored in the
        // constituent row. The change is at most 8 days old and creation at least 10, which keeps
        // the two entries in order.
        if (rng_.chance(0.25)) {
          char newphone[32];
          std::snprintf(newphone, sizeof newphone, "555-%03d-%04d", 100 + rng_.below(900), rng_.below(10000));
          c_.query("INSERT INTO constituent_audit (id, constituent_id, action, field, old_value, new_value, "
                   "actor_name, at) VALUES (?,?,'updated','phone',?,?,?,?)",
                   rng_.id(), id, std::string(newphone), std::string(phone), rng_.pick(staff).name,
                   date_offset(today_, -static_cast<int64_t>(rng_.below(9)) * 86400 + 11 * 3600))
              .run();
        }
      }
      // constituents and persons grow together, so one index finds both the id and the search text
      // of a person. A step that skips one of the two would attach the wrong name to cases in
      // search.
      constituents.push_back(id);
      persons.push_back(case_store::person_text(
          {preferred, first, last, has_email ? std::optional<std::string>(email) : std::nullopt, std::string(phone)}));
    }

    // Outside contacts, by name so cases can link the right agency.
    std::map<std::string, std::string> contact_ids;
    // Inserts one contact, files its id under its name in contact_ids and also returns it. If a
    // name comes up twice, the map keeps the later id.
    auto add_contact = [&](const std::string& name, const std::string& kind, std::optional<std::string> org_name,
                           std::optional<std::string> title) {
      auto id = rng_.id();
      char phone[32];
      std::snprintf(phone, sizeof phone, "1-800-555-%04d", rng_.below(10000));
      std::string slug;
      // Keeps only letters and digits, in lower case, for a made-up domain. "Passport Office -
      // Regional Desk" turns into passportofficeregionaldesk, and the insert cuts that to its
      // first 16 characters, passportofficere. Shorter names are used whole.
      for (char ch : name)
        if (std::isalnum(static_cast<unsigned char>(ch))) slug += static_cast<char>(std::tolower(ch));
      auto created = date_offset(today_, -500 * 86400);
      c_.query("INSERT INTO contacts (id, org_id, kind, name, title, organization_name, email, phone, website, "
               "address_line1, city, province, postal_code, notes, created_at, updated_at) "
               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
               id, o.id, kind, name, title, org_name, "liaison@" + slug.substr(0, 16) + ".example.gov",
               std::string(phone), std::optional<std::string>("https://" + slug.substr(0, 16) + ".example.gov"),
               std::to_string(rng_.below(900) + 100) + " " + rng_.pick(kStreets), o.city_a, o.province,
               std::nullopt, std::optional<std::string>("Use the MP liaison line, not the public number."), created,
               created)
          .run();
      contact_ids[name] = id;
      return id;
    };
    // These must exist before the case loop, which looks agencies up with contact_ids[...]. For an
    // unknown name that operator would quietly add a blank id instead of failing.
    for (auto& cat : categories())
      for (auto& a : cat.agencies) add_contact(a, cat.agency_kind, std::nullopt, std::nullopt);
    // This contact and the next two belong to no category, so they appear in the office's contacts
    // without being linked to a case.
    add_contact("Ministry of Housing - Constituency Liaison", "ministry", std::nullopt, std::nullopt);
    add_contact(o.city_a + " Food Bank", "nonprofit", std::nullopt, std::nullopt);
    add_contact(o.city_b + " Hydro", "business", std::nullopt, std::optional<std::string>("Customer relations"));
    // Random names can repeat, so the ids are kept in a list of their own instead of being looked
    // up by name.
    std::vector<std::string> caseworkers;
    for (int i = 0; i < 6; ++i) {
      auto name = rng_.pick(kFirst) + " " + rng_.pick(kLast);
      caseworkers.push_back(add_contact(name, "individual", std::optional<std::string>("Pension Services Office"),
                                        std::optional<std::string>("Caseworker")));
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> labels;  // id, group
    // labels is filled in the order of kLabels, which is what lets the code below pick grouped and
    // loose labels by index.
    for (auto& l : kLabels) {
      auto id = rng_.id();
      auto parts = split_label_name(l.name);
      c_.query("INSERT INTO labels (id, org_id, name, group_name, tag, color, description, created_at) "
               "VALUES (?,?,?,?,?,?,?,?)",
               id, o.id, l.name, parts.group, parts.tag, l.color,
               l.description ? std::optional<std::string>(l.description) : std::nullopt,
               date_offset(today_, -400 * 86400))
          .run();
      labels.emplace_back(id, parts.group);
    }

    auto& cats = categories();
    // Weights by repetition over 12 entries: 2 low, 6 normal, 3 high, 1 urgent. The below(12)
    // further down must match the length.
    const char* priority_pool[] = {"low", "low", "normal", "normal", "normal", "normal", "normal", "normal", "high",
                                   "high", "high", "urgent"};
    // Has 13 entries, matched by the below(13) further down. The nullptr at the end leaves about
    // one case in 13 with no contact method.
    const char* method_pool[] = {"email", "email", "email", "email", "phone", "phone", "phone", "walk_in",
                                 "walk_in", "mail", "mail", "other", nullptr};
    std::vector<std::string> seen_refs;
    for (int i = 0; i < cases; ++i) {
      // Reports progress for the scale office only, once per 10000 cases, and skips the very
      // first.
      if (light && i % 10000 == 0 && i) std::fprintf(stderr, "  %d of %d cases\n", i, cases);
      auto& cat = cats[static_cast<size_t>(rng_.below(static_cast<int>(cats.size())))];
      auto id = rng_.id();
      auto person_index = static_cast<size_t>(rng_.below(static_cast<int>(constituents.size())));
      // More recent days are busier: square of a uniform draw leans towards today.
      double u = static_cast<double>(rng_.below(1000000)) / 1000000.0;
      // With u = 0.5 the age is 0.25 * 540 = 135 days, so about half of the cases are younger than
      // that. u stays below 1, so the highest age is 539 days.
      int64_t age_days = static_cast<int64_t>(u * u * 540.0);
      // Puts the opening between 08:00 and 16:59 UTC on that day.
      int64_t opened = today_ - age_days * 86400 + (8 + rng_.below(9)) * 3600 + rng_.below(60) * 60;
      // A case aged 0 days can get an office hour that has not come yet. Moving it into the last
      // hour keeps opened from lying after now_, which the span below relies on.
      if (opened > now_) opened = now_ - rng_.below(3600);
      // Older files are mostly closed; newer ones spread over the working statuses.
      std::string status;
      // The limits are strict: at 121 days the share is 0.93, while at exactly 120 it is still
      // 0.6.
      double closed_share = age_days > 120 ? 0.93 : age_days > 30 ? 0.6 : 0.2;
      if (rng_.chance(closed_share)) status = "closed";
      else status = kStatuses[static_cast<size_t>(rng_.below(8))];
      std::string priority = priority_pool[rng_.below(12)];
      const char* method = method_pool[rng_.below(13)];
      std::optional<std::string> assignee;
      // A closed case always has an assignee. Among the others about 12 in 100 stay unassigned,
      // and only for those is the chance drawn at all.
      if (!(status != "closed" && rng_.chance(0.12))) assignee = rng_.pick(staff).id;
      auto title = rng_.pick(cat.titles);
      auto summary = rng_.pick(cat.summaries);
      // Numbering starts at P-10000 in each office, so a reference is unique within an office but
      // not across offices.
      std::string reference = "P-" + std::to_string(10000 + i);
      std::optional<std::string> due;
      // The day runs from 5 before today to 24 after it, at 17:00, so some open cases are already
      // overdue.
      if (status != "closed" && rng_.chance(0.3)) due = date_offset(today_, (rng_.below(30) - 5) * 86400 + 17 * 3600);

      // Status history: a walk from need_more_info to the current status.
      std::vector<std::string> path{"need_more_info"};
      const std::vector<std::string> middle = {"call", "waiting_on_department", "submit_to_department",
                                               "waiting_on_client", "send_update", "review"};
      // A full office gets up to two steps in between, the scale office at most one.
      int steps = light ? rng_.below(2) : rng_.below(3);
      for (int s = 0; s < steps; ++s) path.push_back(rng_.pick(middle));
      // Skipped when the walk already ends on the chosen status. A case that stays on
      // need_more_info with no steps has a path of one entry and no events.
      if (path.back() != status) path.push_back(status);
      // The floor of one hour leaves room to spread events even for a case opened moments ago.
      int64_t span = std::max<int64_t>(3600, now_ - opened);
      int64_t last_time = opened;
      std::optional<std::string> resolved;
      std::vector<std::tuple<std::string, std::string, int64_t>> events;
      for (size_t s = 1; s < path.size(); ++s) {
        // The same middle step can be drawn twice in a row, and a change from a status to itself
        // is not an event.
        if (path[s] == path[s - 1]) continue;
        // Spaces the changes evenly and leaves the end of the span free. A path of 3 entries over
        // 4 days gives changes after day 1 and day 2. Multiplying before dividing matters, since s
        // / (size + 1) alone would be zero in whole numbers.
        int64_t t = opened + span * static_cast<int64_t>(s) / static_cast<int64_t>(path.size() + 1);
        events.emplace_back(path[s - 1], path[s], t);
        last_time = t;
      }
      // For a closed case the last event is the change to closed, as neither the starting status
      // nor the middle steps are "closed". The resolved time therefore matches the history.
      if (status == "closed") resolved = iso_time(events.empty() ? opened : last_time);

      // opened_at and created_at get the same value, so a seeded case counts as entered at the
      // moment it was opened.
      c_.query("INSERT INTO cases (id, org_id, reference, title, summary, status, priority, contact_method, category, "
               "constituent_id, assigned_to_user_id, opened_at, created_at, due_at, resolved_at) "
               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
               id, o.id, reference, title, summary, status, priority,
               method ? std::optional<std::string>(method) : std::nullopt, cat.name, constituents[person_index],
               assignee, iso_time(opened), iso_time(opened), due, resolved)
          .run();
      // The search row takes the rowid of the case just inserted, which is what ties the two
      // together. It has to follow the insert into cases directly and on the same connection,
      // because another insert in between would change what sqlite3_last_insert_rowid returns.
      c_.query("INSERT INTO case_fts (rowid, title, summary, category, reference, person) VALUES (?,?,?,?,?,?)",
               static_cast<int64_t>(sqlite3_last_insert_rowid(c_.raw())), title, summary, cat.name, reference,
               persons[person_index])
          .run();

      // Each change goes into both status_events and case_audit with one actor and one time, so
      // the two histories tell the same story.
      for (auto& [from, to, t] : events) {
        auto actor = rng_.pick(staff).name;
        c_.query("INSERT INTO status_events (id, case_id, from_status, to_status, actor_name, created_at) "
                 "VALUES (?,?,?,?,?,?)",
                 rng_.id(), id, from, to, actor, iso_time(t))
            .run();
        c_.query("INSERT INTO case_audit (id, case_id, field, old_value, new_value, actor_name, at) "
                 "VALUES (?,?,'status',?,?,?,?)",
                 rng_.id(), id, from, to, actor, iso_time(t))
            .run();
      }

      std::optional<std::string> agency_name;
      // Links an agency to about 20 in 100 cases of the scale office and 55 in 100 elsewhere.
      // agency_name stays set for the interactions below, which name the same agency.
      if (rng_.chance(light ? 0.2 : 0.55)) {
        agency_name = rng_.pick(cat.agencies);
        c_.query("INSERT INTO case_contacts (case_id, contact_id, role, created_at) VALUES (?,?,?,?)", id,
                 contact_ids[*agency_name], cat.role, iso_time(opened + 600))
            .run();
        // Only a case that already has an agency can get a caseworker too. The link is dated five
        // minutes after the agency's.
        if (!light && rng_.chance(0.15)) {
          c_.query("INSERT OR IGNORE INTO case_contacts (case_id, contact_id, role, created_at) VALUES (?,?,?,?)", id,
                   rng_.pick(caseworkers), "caseworker", iso_time(opened + 900))
              .run();
        }
      }

      int notes = light ? rng_.below(2) : rng_.below(4);
      for (int n = 0; n < notes; ++n) {
        auto& who = rng_.pick(staff);
        // Dividing by notes + 2 keeps the last note short of the span's end: three notes fall at
        // 1/5, 2/5 and 3/5.
        int64_t t = opened + span * (n + 1) / (notes + 2);
        c_.query("INSERT INTO notes (id, case_id, body, is_private, created_by, created_by_name, created_at) "
                 "VALUES (?,?,?,1,?,?,?)",
                 rng_.id(), id, rng_.pick(kNoteBodies), who.id, who.name, iso_time(t))
            .run();
      }
      int talks = light ? rng_.below(2) : rng_.below(4);
      for (int n = 0; n < talks; ++n) {
        auto& who = rng_.pick(staff);
        bool call = rng_.chance(0.6);
        // With three talks the last falls at half the span, plus the 1800 seconds. As the span is
        // at least 3600 seconds, that does not go past its end.
        int64_t t = opened + span * (n + 1) / (talks + 3) + 1800;
        std::optional<std::string> counterpart;
        std::optional<std::string> counterpart_id;
        // Only a phone call on a case with a linked agency names an outside party. E-mails and the
        // other calls leave both counterpart fields without a value.
        if (call && agency_name) {
          counterpart = agency_name;
          counterpart_id = contact_ids[*agency_name];
        }
        c_.query("INSERT INTO interactions (id, case_id, type, body, staff_user_id, staff_name, external_contact_id, "
                 "external_contact_name, occurred_at) VALUES (?,?,?,?,?,?,?,?,?)",
                 rng_.id(), id, call ? "phone_call" : "email", call ? rng_.pick(kCallBodies) : rng_.pick(kEmailBodies),
                 who.id, who.name, counterpart_id, counterpart, iso_time(t))
            .run();
      }

      if (rng_.chance(0.3)) {
        // One grouped label (the rule allows one per group) and maybe one loose label.
        size_t grouped = static_cast<size_t>(rng_.below(6));
        // Narrows the pick to the two Housing labels at 0 and 1 for housing cases. Other
        // categories can get any of the six grouped ones.
        if (cat.name == "Housing") grouped = static_cast<size_t>(rng_.below(2));
        c_.query("INSERT OR IGNORE INTO case_labels (case_id, label_id) VALUES (?,?)", id, labels[grouped].first).run();
        if (rng_.chance(0.4))
          c_.query("INSERT OR IGNORE INTO case_labels (case_id, label_id) VALUES (?,?)", id,
                   labels[6 + static_cast<size_t>(rng_.below(4))].first)
              .run();
      }

      // The chance comes last, so without a data directory no draw is made here and the later
      // draws differ from a run that has one.
      if (!light && !data_dir_.empty() && rng_.chance(0.05)) {
        // The id serves as both the row's key and the file's name on disk, so the file can be
        // found from the row.
        auto doc_id = rng_.id();
        std::string name = rng_.chance(0.5) ? "consent-form.txt" : "letter-from-department.txt";
        std::string content = "Pellam demo document\n\nFile " + reference + ": " + title + "\n\n" + summary + "\n";
        // The documents directory must exist already, as a stream does not create it;
        // seed_database does so beforehand. Binary mode keeps line ends as they are, so the size
        // on disk equals content.size().
        std::ofstream out(std::filesystem::path(data_dir_) / "documents" / doc_id, std::ios::binary);
        out << content;
        // If the file could not be opened the stream is in a failed state, and no row is written
        // that would point to a missing file.
        if (out) {
          c_.query("INSERT INTO documents (id, case_id, filename, mime_type, size_bytes, uploaded_by_name, uploaded_at) "
                   "VALUES (?,?,?,?,?,?,?)",
                   doc_id, id, name, "text/plain", static_cast<int64_t>(content.size()), rng_.pick(staff).name,
                   iso_time(opened + 7200))
              .run();
        }
      }
    }

    // Labels on people, one per group at most.
    for (size_t i = 0; i < constituents.size(); ++i) {
      // About one person in ten gets a label, and only one from the loose entries 6 to 9, so the
      // rule on groups cannot be broken here.
      if (!rng_.chance(0.1)) continue;
      c_.query("INSERT OR IGNORE INTO constituent_labels (constituent_id, label_id) VALUES (?,?)", constituents[i],
               labels[6 + static_cast<size_t>(rng_.below(4))].first)
          .run();
    }

    // Appointments, past and upcoming, for a few people.
    int appointments = light ? 50 : std::max(20, people / 8);
    // Five entries, matched by the below(5) in the insert.
    const char* appointment_topics[] = {"Review of pension paperwork", "Passport application help",
                                        "Housing options meeting", "Sign consent form",
                                        "Follow-up on benefits letter"};
    // The count follows the office: 450 people give 56 appointments, 260 give 32, and the scale
    // office gets a flat 50.
    for (int i = 0; i < appointments; ++i) {
      // From 30 days back to 29 days ahead. The start time in the insert falls on the hour or half
      // hour, from 09:00 to 16:30.
      int64_t day = rng_.below(60) - 30;
      c_.query("INSERT INTO appointments (id, org_id, constituent_id, starts_at, with_name, summary) VALUES (?,?,?,?,?,?)",
               rng_.id(), o.id, rng_.pick(constituents),
               iso_time(today_ + day * 86400 + (9 + rng_.below(8)) * 3600 + (rng_.chance(0.5) ? 1800 : 0)),
               rng_.pick(staff).name, std::string(appointment_topics[rng_.below(5)]))
          .run();
    }

    // The terms share one created_at, so seq, starting at 1, is what records their order.
    int seq = 0;
    for (const auto& term : tracked_terms(keywords.value_or(4))) {
      c_.query("INSERT INTO tracked_keywords (id, org_id, term, created_at, seq) VALUES (?,?,?,?,?)", rng_.id(), o.id,
               term, date_offset(today_, -90 * 86400), ++seq)
          .run();
    }

    // The first entry in staff becomes the author of the templates. The callers put the demo user
    // there, and that makes the unshared draft belong to that account.
    const User& author = staff.front();
    for (auto& t : kTemplates) {
      auto created = date_offset(today_, -300 * 86400);
      c_.query("INSERT INTO templates (id, org_id, name, category, subject, body, shared, use_count, author_user_id, "
               "author_name, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
               rng_.id(), o.id, t.name, t.category, t.subject ? std::optional<std::string>(t.subject) : std::nullopt,
               t.body, t.shared, t.uses, author.id, author.name, created, created)
          .run();
    }
  }

 private:
  // A reference, so the connection must outlive the Seeder.
  Connection& c_;
  Rng rng_;
  std::string hash_;
  std::string data_dir_;
  // today_ is the midnight that day offsets start from; now_ is the exact time and serves as the
  // upper limit for case openings.
  int64_t today_ = 0, now_ = 0;
};

}  // namespace

// Returns no value for text it cannot accept. On the scale path error is filled in at the start,
// so each early return carries the same message, and it is cleared only on success. For "demo"
// error is left as it was.
std::optional<SeedSpec> parse_seed(const std::string& text, std::string& error) {
  if (text == "demo") return SeedSpec{SeedSpec::Demo, 0};
  error = "--seed takes 'demo' or 'scale:cases=N[,constituents=M][,keywords=K]' (N and M from 1 to 5000000, K from 0 to " +
          std::to_string(kMaxScaleKeywords) + "), not '" + text + "'";
  const std::string prefix = "scale:";
  // Searching backwards from position 0 can match only at the very start, so this tests for the
  // prefix.
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  // A comma-separated list of key=value; cases is required, each key at most once.
  SeedSpec spec{SeedSpec::Scale, 0};
  bool have_cases = false, have_constituents = false;
  size_t start = prefix.size();
  // The <= lets an empty last item be looked at: "scale:" and a trailing comma both yield an item
  // without '=', which is refused. After a proper last item, start is size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    char* stop = nullptr;
    // strtol would also accept leading blanks and a sign, so the tests below insist on a digit
    // first. stop shows leftovers, as in "10x". A number too large for long comes back as the
    // largest long, which the range checks turn down.
    const long v = std::strtol(value.c_str(), &stop, 10);
    // keywords is handled apart because 0 is a valid value for it. If it is repeated or out of
    // range, this condition fails and the item falls through to the checks below, where no branch
    // takes the key, so the text is refused.
    if (key == "keywords" && !spec.keywords && !value.empty() && std::isdigit(static_cast<unsigned char>(value[0])) &&
        !*stop && v >= 0 && v <= kMaxScaleKeywords) {
      spec.keywords = static_cast<int>(v);
      start = end + 1;
      continue;
    }
    // The upper limit also guarantees that the value fits the int it is cast to.
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *stop || v <= 0 || v > 5000000) {
      return std::nullopt;
    }
    if (key == "cases" && !have_cases) {
      spec.cases = static_cast<int>(v);
      have_cases = true;
    } else if (key == "constituents" && !have_constituents) {
      spec.constituents = static_cast<int>(v);
      have_constituents = true;
    } else {
      // Reached by unknown keys and by a key given a second time.
      return std::nullopt;
    }
    start = end + 1;
  }
  if (!have_cases) return std::nullopt;
  error.clear();
  return spec;
}

// Returns false, with nothing written, when the database already holds a user or an organization,
// and true once the data is committed.
bool seed_database(Database& db, const SeedSpec& spec, const std::string& demo_password, const std::string& data_dir) {
  auto c = db.acquire();
  {
    // The inner block ends the life of this query before the transaction below begins.
    auto q = c->query("SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM organizations)");
    q.step();
    if (q.i64(0) > 0) return false;
  }
  // This must come before the seeding, which opens files in that directory. An empty data_dir
  // means no documents are made.
  if (!data_dir.empty()) std::filesystem::create_directories(std::filesystem::path(data_dir) / "documents");
  std::fprintf(stderr, "pellam-server: seeding %s data...\n", spec.kind == SeedSpec::Demo ? "demo" : "scale");
  // One hash for every seeded account: they share the demo password, and
  // Argon2id is slow on purpose.
  auto hash = auth_store::hash_password(demo_password);
  // Opened after the slow hashing, so the transaction is not held open during it. The rows written
  // from here on are committed together at the end.
  Transaction tx(*c);
  // The two kinds start from different fixed seeds, so the scale data is not a longer copy of the
  // demo data.
  Seeder s(*c, spec.kind == SeedSpec::Demo ? 0x5EED0001 : 0x5EED0002, hash, data_dir);
  auto admin_org = s.org("Pellam Administration", "admin");
  auto demo = s.user("Robin Castellano", "demo@pellam.test");
  auto staff = s.user("Alex Marchetti", "staff@pellam.test");
  auto platform = s.user("Pat Lindqvist", "platform@pellam.test");
  // This account belongs to the administration organization only and is not added to an office.
  s.member(admin_org, platform, "platform_admin");

  // Creates n users, makes the first an admin and the rest members, and appends them to into.
  // Beyond 12 the names start again, and with them the e-mail addresses in the same domain, so n
  // should stay at 12 or below.
  auto make_staff = [&](const std::string& org, int n, std::vector<User>& into, const std::string& domain) {
    const std::vector<std::string> names = {"Imogen Tasker", "Rafael Quintero", "Hollis Brandt", "Nkechi Adeyemi",
                                            "Tobias Wren",   "Mireille Gagnon", "Declan Moriarty", "Sunita Varma",
                                            "Elias Brennan", "Fatima Zahra",    "Oskar Lindgren",  "Beatrix Hale"};
    for (int i = 0; i < n; ++i) {
      auto& name = names[static_cast<size_t>(i) % names.size()];
      std::string email;
      // Turns a name into the first part of an address: "Imogen Tasker" gives imogen.tasker.
      for (char ch : name) email += ch == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      auto u = s.user(name, email + "@" + domain);
      s.member(org, u, i == 0 ? "admin" : "member");
      into.push_back(u);
    }
  };

  if (spec.kind == SeedSpec::Demo) {
    // The id is blank until org() on the next statement supplies it, so office() must come after
    // that.
    Office riverside{"", "Riverside Riding Office", "riverside", "Riverside", "Millbrook", "Cedar Hollow", "ON", "K7R",
                     "Riverside-Millbrook"};
    riverside.id = s.org(riverside.name, riverside.slug);
    Office lakeshore{"", "Lakeshore Riding Office", "lakeshore", "Lakeshore", "Harbourview", "Kestrel Bay", "NS",
                     "B3L", "Lakeshore-Harbourview"};
    lakeshore.id = s.org(lakeshore.name, lakeshore.slug);
    // Order counts, as office() takes the first user as the template author. The demo user is in
    // both offices, which gives that login two offices to switch between.
    std::vector<User> r_staff{demo, staff}, l_staff{demo};
    s.member(riverside.id, demo, "admin");
    s.member(riverside.id, staff, "member");
    s.member(lakeshore.id, demo, "admin");
    make_staff(riverside.id, 4, r_staff, "riverside.pellam.test");
    std::vector<User> extra;
    // These three join as plain members, leaving the demo user as the only admin of this office.
    for (auto& u : std::vector<std::pair<std::string, std::string>>{{"Corinne Ashford", "corinne.ashford"},
                                                                    {"Mahmoud Saleh", "mahmoud.saleh"},
                                                                    {"Lena Hartigan", "lena.hartigan"}}) {
      auto usr = s.user(u.first, u.second + "@lakeshore.pellam.test");
      s.member(lakeshore.id, usr, "member");
      l_staff.push_back(usr);
    }
    std::fprintf(stderr, "  Riverside Riding Office\n");
    // Staff and memberships are complete by now, because office() picks actors and assignees from
    // the list it is handed.
    s.office(riverside, r_staff, 450, 2200, false);
    std::fprintf(stderr, "  Lakeshore Riding Office\n");
    s.office(lakeshore, l_staff, 260, 1100, false);
  } else {
    Office scale{"", "Grand Valley Riding Office", "grand-valley", "Grand Valley", "Fernbrook", "Stony Point", "ON",
                 "N3V", "Grand Valley"};
    scale.id = s.org(scale.name, scale.slug);
    std::vector<User> v_staff{demo, staff};
    s.member(scale.id, demo, "admin");
    s.member(scale.id, staff, "member");
    make_staff(scale.id, 12, v_staff, "grandvalley.pellam.test");
    // Without a constituents value the office gets one person for every five cases, but at least
    // 50: 100000 cases give 20000 people, while 10 cases give 50. A keywords value that was not
    // given is passed on as such, so office() applies its own default.
    s.office(scale, v_staff, spec.constituents > 0 ? spec.constituents : std::max(50, spec.cases / 5), spec.cases, true,
             spec.keywords);
  }
  tx.commit();
  // Runs after the commit, so the statistics that ANALYZE collects for SQLite's query planner
  // describe the finished data.
  c->exec("PRAGMA optimize; ANALYZE;");
  return true;
}

}  // namespace pellam
