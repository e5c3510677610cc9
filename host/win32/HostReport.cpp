/*
 * Turns what the host, the dialogs and the driver recorded into the two forms the program gives
 * out: lines of text for the console and JSON values for the report. The functions only read the
 * records passed to them and keep no state, so they can be called in any order. The small helpers
 * at the top build the JSON of codes, rectangles, controls and dialog models, and the public
 * functions put these together. The two forms differ on purpose in places: the text leaves out
 * what a reader can do without, while the JSON keeps more of the record.
 */
#include "host/win32/HostReport.h"

#include <algorithm>
#include <cmath>

#include "host/core/Recording.h"

namespace tervane::host::win32 {

namespace {

using nlohmann::json;

// Tests the four bytes from the highest down; each must lie in 0x20 to 0x7E, the printable ASCII
// range. 0x57647468 ("Wdth") passes, while a code of 0 fails at its first byte.
bool Printable(FourCC code) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// A code as JSON holds it: its four characters.
std::string Code(FourCC code) {
  // JSON text is UTF-8, where a lone byte above 0x7F is not valid, so a code with such bytes or
  // control characters takes the form FourCCString gives it.
  if (!Printable(code)) return FourCCString(code);
  // Four characters and the terminating zero, which the conversion to std::string needs to find
  // the end.
  char text[5];
  FourCCText(code, text);
  return text;
}

// The four edges, not a size: the width is the third number less the first.
json RectJson(const RECT& rect) {
  return json::array({rect.left, rect.top, rect.right, rect.bottom});
}

json UnitFloatJson(const UnitFloatValue& value) {
  return json{{"unit", Code(value.unit)}, {"value", value.value}};
}

// The state of a control's window, as against ModelItemJson, which gives the dialog model's view
// of an item.
json ControlJson(const ControlState& control) {
  json out{{"id", control.id},
           {"class", control.windowClass},
           {"text", control.text},
           {"visible", control.visible},
           {"enabled", control.enabled},
           {"focused", control.focused},
           {"bounds", RectJson(control.bounds)}};
  // These three are optional: a missing key means that the property was not recorded for this
  // control, which is not the same as false.
  if (control.checked) out["checked"] = *control.checked;
  if (control.textSelected) out["textSelected"] = *control.textSelected;
  if (control.showsIcon) out["showsIcon"] = *control.showsIcon;
  // A combo box keeps its list even when empty, so that an empty list shows in the report; other
  // controls get the two keys only when they have entries.
  if (!control.entries.empty() || control.windowClass == "ComboBox") {
    out["entries"] = control.entries;
    out["selected"] = control.selected;
  }
  return out;
}

json Bound(double value) {
  // JSON has no infinities: an unbounded side is null.
  return std::isfinite(value) ? json(value) : json(nullptr);
}

// The numeric keys appear only for numeric items and the list keys only for items with entries, so
// a reader must test for them. Unlike in ControlJson, an empty list is left out whatever the kind
// of item.
json ModelItemJson(const ItemSnapshot& item) {
  json out{{"id", item.id},           {"kind", ItemKindName(item.kind)},  {"text", item.text},
           {"visible", item.visible}, {"enabled", item.enabled},          {"checked", item.checked},
           {"focused", item.focused}, {"textSelected", item.textSelected}};
  if (item.numeric) {
    out["value"] = item.value;
    out["integer"] = item.integer;
    // Each bound goes through Bound on its own, so an item with a minimum of 1 and no upper limit
    // gives 1 and null.
    out["minimum"] = Bound(item.minimum);
    out["maximum"] = Bound(item.maximum);
    out["increment"] = item.increment;
    out["decimals"] = item.decimals;
  }
  if (!item.entries.empty()) {
    out["entries"] = item.entries;
    out["selected"] = item.selected;
  }
  return out;
}

json SnapshotJson(const DialogSnapshot& snapshot) {
  json items = json::array();
  for (const ItemSnapshot& item : snapshot.items) items.push_back(ModelItemJson(item));
  return json{{"title", snapshot.title},
              {"defaultItem", snapshot.defaultItemId},
              {"cancelItem", snapshot.cancelItemId},
              {"eventMask", snapshot.eventMask},
              {"focus", snapshot.focusItemId ? json(*snapshot.focusItemId) : json(nullptr)},
              {"items", std::move(items)}};
}

}  // namespace

// The facts choose between meanings that share one code, such as a cancel and nothing to do.
// ImageSizeText passes none and gets the default facts.
std::string ResultText(Result code, const frontend::RunFacts& facts) {
  return frontend::ResultNumber(code) + " (" + frontend::ResultMeaning(code, facts) + ")";
}

std::string DocumentText(const Document& document) {
  return std::to_string(document.Width()) + " x " + std::to_string(document.Height()) +
         " pixels at " + ExactText(document.Resolution()) + " ppi, mode " +
         FourCCString(document.Mode()) + ", " + std::to_string(document.Depth()) +
         " bits per channel";
}

// Names only the sides the call gave, then the pixel size and the answer. A call with a height and
// a resolution reads "Hght ..., Rslt ... -> 1500 x 1000 pixels: ..."; a call with none of the
// three starts at the arrow.
std::string ImageSizeText(const ImageSizeRecord& record) {
  std::string text;
  // Puts the comma before each part but the first, so any of the three may be missing without
  // leaving a stray one.
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (record.width) {
    add("Wdth " + ExactText(record.width->value) + " " + FourCCString(record.width->unit));
  }
  if (record.height) {
    add("Hght " + ExactText(record.height->value) + " " + FourCCString(record.height->unit));
  }
  if (record.resolution) add("Rslt " + ExactText(*record.resolution));
  text += " -> " + std::to_string(record.pixelWidth) + " x " + std::to_string(record.pixelHeight) +
          " pixels: " + ResultText(record.answer);
  return text;
}

// Works from the scanned PluginInfo alone, so it needs no session and no loaded module.
std::vector<std::string> ScanLines(const PluginInfo& info) {
  std::vector<std::string> lines;
  lines.push_back("menu name: \"" + info.menuName + "\"");
  lines.push_back("category: \"" + info.category + "\"");
  lines.push_back("version: " + std::to_string(info.MajorVersion()) + "." +
                  std::to_string(info.MinorVersion()));
  lines.push_back("entry point: " + info.entryPoint);
  if (info.terminology) {
    lines.push_back("terminology: class " + FourCCString(info.terminology->classId) + ", event " +
                    FourCCString(info.terminology->eventId) + ", resource " +
                    std::to_string(info.terminology->resourceId));
  }
  // The suites are walked but not named: their events follow one another in a flat list, each with
  // its parameters indented below it.
  for (const auto& suite : info.dictionary.suites) {
    for (const auto& event : suite.events) {
      lines.push_back("event \"" + event.name + "\" (" + FourCCString(event.eventClass) + " " +
                      FourCCString(event.eventId) + ")");
      for (const auto& parameter : event.parameters) {
        lines.push_back("  parameter \"" + parameter.name + "\" " + FourCCString(parameter.key) +
                        " of type " + FourCCString(parameter.type));
      }
    }
  }
  return lines;
}

// Gives a step's input as a head line, then the state of its controls indented below it. A focused
// edit control 5 holding 300, with its text selected, reads: 5 Edit "300" focused selected.
std::vector<std::string> DriverLines(const DriverRun& run) {
  std::vector<std::string> lines;
  for (const DriverStep& step : run.steps) {
    std::string head =
        step.line == 0 ? step.input : "line " + std::to_string(step.line) + ": " + step.input;
    if (!step.note.empty()) head += " (" + step.note + ")";
    lines.push_back(head);
    for (const ControlState& control : step.controls) {
      // -1 is the id Windows dialogs give to static controls that nobody addresses; they would
      // only fill the console. DriverRunJson keeps them.
      if (control.id == -1) continue;
      std::string line = "  " + std::to_string(control.id) + " " + control.windowClass + " \"" +
                         control.text + "\"";
      if (!control.visible) line += " hidden";
      if (!control.enabled) line += " disabled";
      // Both states are written out where the property exists, so that "unchecked" differs from a
      // control that has no check mark. The text selection below is named only when there is one.
      if (control.checked) line += *control.checked ? " checked" : " unchecked";
      if (control.focused) line += " focused";
      if (control.textSelected && *control.textSelected) line += " selected";
      if (control.showsIcon) line += *control.showsIcon ? " icon" : " no icon";
      if (!control.entries.empty()) {
        line += " entries:";
        for (size_t i = 0; i < control.entries.size(); ++i) {
          line += (i == 0 ? " " : ", ");
          // The star marks the current entry: "a", "b" and "c" with selected 1 give " entries: a,
          // *b, c". The cast keeps the comparison signed, so a selected value of -1 matches no
          // entry and marks none.
          if (static_cast<int32_t>(i) == control.selected) line += "*";
          line += control.entries[i];
        }
      }
      lines.push_back(line);
    }
  }
  for (const std::string& message : run.messages) lines.push_back("note: " + message);
  return lines;
}

// Holds the same facts as ScanLines, with codes written by Code. Both the scan and the commands
// that load the module use it, so their reports can be compared.
json PluginJson(const PluginInfo& info) {
  json out{
      {"menuName", info.menuName},
      {"category", info.category},
      {"version", std::to_string(info.MajorVersion()) + "." + std::to_string(info.MinorVersion())},
      {"entryPoint", info.entryPoint}};
  if (info.terminology) {
    out["terminology"] = json{{"class", Code(info.terminology->classId)},
                              {"event", Code(info.terminology->eventId)},
                              {"resource", info.terminology->resourceId}};
  }
  // Made even when the dictionary is empty, so "events" is then an empty array and not a missing
  // key.
  json events = json::array();
  for (const auto& suite : info.dictionary.suites) {
    for (const auto& event : suite.events) {
      json parameters = json::array();
      for (const auto& parameter : event.parameters) {
        parameters.push_back(json{{"name", parameter.name},
                                  {"key", Code(parameter.key)},
                                  {"type", Code(parameter.type)}});
      }
      events.push_back(json{{"name", event.name},
                            {"class", Code(event.eventClass)},
                            {"id", Code(event.eventId)},
                            {"parameters", std::move(parameters)}});
    }
  }
  out["events"] = std::move(events);
  return out;
}

// Copies the values out, so the picture taken before the command stays as it was when the same
// document changes later.
json DocumentJson(const Document& document) {
  json history = json::array();
  for (const HistoryState& state : document.HistoryStates()) history.push_back(state.name);
  return json{{"width", document.Width()},           {"height", document.Height()},
              {"resolution", document.Resolution()}, {"mode", Code(document.Mode())},
              {"depth", document.Depth()},           {"history", std::move(history)}};
}

json ImageSizeJson(const ImageSizeRecord& record) {
  json out{{"pixelWidth", record.pixelWidth},
           {"pixelHeight", record.pixelHeight},
           {"constrainProportions", record.constrainProportions},
           {"playOption", record.playOption},
           {"answer", record.answer}};
  // Width, height and resolution are null when the call did not give them; the keys themselves are
  // in every record.
  out["width"] = record.width ? UnitFloatJson(*record.width) : json(nullptr);
  out["height"] = record.height ? UnitFloatJson(*record.height) : json(nullptr);
  out["resolution"] = record.resolution ? json(*record.resolution) : json(nullptr);
  return out;
}

json DialogRunJson(const DialogRun& run) {
  // Each text the plug-in drew, once, wherever it drew it.
  json texts = json::array();
  // One dialog may be painted many times, so the texts of all paints are gathered into one list;
  // "paints" below still gives the full number.
  for (const PaintRecord& paint : run.paints) {
    for (const DrawnText& drawn : paint.texts) {
      json text{{"text", drawn.text},
                {"rect", json::array({drawn.rect.left, drawn.rect.top, drawn.rect.right,
                                      drawn.rect.bottom})}};
      // Compares the text together with its rectangle: a repaint at the same place adds nothing,
      // but the same text in another rectangle gets an entry of its own. Three paints of one label
      // give one entry and "paints" 3.
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
  }
  return json{{"id", run.dialogId},
              {"built", run.built},
              {"answer", run.answer},
              {"initResult", run.initResult},
              {"scriptError", run.scriptError},
              {"messages", run.messages},
              {"paints", run.paints.size()},
              {"drawnTexts", std::move(texts)},
              {"inputs", run.steps.size() > 0 ? run.steps.size() - 1 : 0}};
}

// Each step carries the controls as the windows show them and the model behind them, so that a
// difference between the two can be found at the step where it begins.
json DriverRunJson(const DriverRun& run) {
  json steps = json::array();
  for (const DriverStep& step : run.steps) {
    json controls = json::array();
    for (const ControlState& control : step.controls) controls.push_back(ControlJson(control));
    steps.push_back(json{{"line", step.line},
                         {"input", step.input},
                         {"note", step.note},
                         {"title", step.title},
                         {"client", RectJson(step.client)},
                         {"controls", std::move(controls)},
                         {"model", SnapshotJson(step.model)}});
  }
  json out{{"dialogId", run.dialogId},
           {"script", run.script},
           {"messages", run.messages},
           {"steps", std::move(steps)}};
  // The key is present only when a screenshot was taken. Its texts are listed as they come,
  // repeats included, unlike those of DialogRunJson.
  if (run.screenshot) {
    json texts = json::array();
    for (const auto& [text, rect] : run.screenshot->drawnTexts) {
      texts.push_back(json{{"text", text}, {"rect", RectJson(rect)}});
    }
    out["screenshot"] =
        json{{"path", run.screenshot->path.string()},
             {"width", run.screenshot->width},
             {"height", run.screenshot->height},
             {"clientOrigin",
              json::array({run.screenshot->clientOrigin.x, run.screenshot->clientOrigin.y})},
             {"drawnTexts", std::move(texts)}};
  }
  return out;
}

}  // namespace tervane::host::win32
