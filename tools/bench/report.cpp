// Results: statistics over the samples, the run files each screen size
// writes, and the table that puts the runs side by side against the targets.
#include "tools/bench/bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The targets for a two-core machine drawing with llvmpipe.
static const BenchTarget kTargets[] = {
    {"main ", "median/floor", 1.5},
    {"celebration", "median/floor", 2.5},
    {"page rebuild frame", "max", 50.0},
    {"save scheduler's look", "max", 1.0},
    {"start-up to first frame", "median", 700.0},
    {"peak resident memory", "max", 160.0},
    {"content build", "median", 120.0},
    {"family page from a 12-megapixel photo", "max", 5.0},
    {"family page from a 512-pixel photo", "max", 1.0},
    {"peak memory, family page", "max", 600.0},
    {"cpu idle on the main screen: tintaria", "median", 3.0},
    {"cpu pointer circling: tintaria", "median", 20.0},
    {"cpu 2 s after a paint: tintaria", "median", 15.0},
    {"cpu playing (glides, a paint every 2 s): tintaria", "median", 25.0},
};

// Label of the empty-frame series that ms cells and median/floor targets are divided by; it is
// looked up by exact label within the same run.
static const char* const kFloorLabel = "floor (empty frame)";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const BenchTarget* targetFor(const std::string& label) {
    // Prefix match in table order, and the first match wins. "main " with its trailing space
    // covers every "main p..." label, and "peak resident memory" covers every label that begins
    // that way.
    for (const BenchTarget& t : kTargets)
        if (label.compare(0, strlen(t.labelPrefix), t.labelPrefix) == 0) return &t;
    return nullptr;
}

// Exact label match; the first series in the run with that label is returned.
static const BenchSeries* findSeries(const BenchRun& run, const std::string& label) {
    for (const BenchSeries& s : run.series)
        if (s.label == label) return &s;
    return nullptr;
}

// The figure a target is checked on; NaN when it cannot be computed.
static double targetFigure(const BenchRun& run, const BenchSeries& s, const BenchTarget& t) {
    // The figure word picks max or median; any other word (here only median/floor) gives the
    // median divided by the floor's median. For example, a 6 ms median against a 4 ms floor median
    // gives 1.5, just within the main-screen limit.
    if (strcmp(t.figure, "max") == 0) return maximum(s.samples);
    if (strcmp(t.figure, "median") == 0) return median(s.samples);
    const BenchSeries* floor = findSeries(run, kFloorLabel);
    // When there is no floor series, or its median is 0 or less, the result is NaN, which the
    // verdict shows as "?".
    if (!floor || median(floor->samples) <= 0.0) return NAN;
    return median(s.samples) / median(floor->samples);
}

static std::string format(const char* pattern, double value) {
    char text[64];
    snprintf(text, sizeof text, pattern, value);
    return text;
}

// Seconds get one decimal and other units two. The p95 part needs at least two samples, and the
// multiple of the floor is shown only for ms series other than the floor itself. For example,
// samples 4, 5 and 6 ms with a floor median of 2.5 give "5.00 / 6.00 (2.00x)".
static std::string cell(const BenchRun& run, const BenchSeries* s) {
    if (!s || s->samples.empty()) return "-";
    const char* pattern = s->unit == "s" ? "%.1f" : "%.2f";
    std::string text = format(pattern, median(s->samples));
    if (s->samples.size() > 1) text += " / " + format(pattern, quantile(s->samples, 0.95));
    const BenchSeries* floor = findSeries(run, kFloorLabel);
    if (s->unit == "ms" && floor && s != floor && median(floor->samples) > 0.0)
        text += " (" + format("%.2fx", median(s->samples) / median(floor->samples)) + ")";
    return text;
}

// Empty for a missing or empty series and for a label without a target. Otherwise "ok" when the
// figure is within the limit and "MISSED" when above it, followed by the figure, e.g. "ok 1.50".
static std::string verdict(const BenchRun& run, const BenchSeries* s) {
    const BenchTarget* t = s ? targetFor(s->label) : nullptr;
    if (!t || s->samples.empty()) return "";
    double figure = targetFigure(run, *s, *t);
    if (std::isnan(figure)) return "?";
    return (figure <= t->limit ? "ok " : "MISSED ") + format("%.2f", figure);
}

// Text for the last column, e.g. "median <= 700"; %g drops trailing zeros, so 700.0 prints as 700
// and 1.5 as 1.5.
static std::string targetText(const std::string& label) {
    const BenchTarget* t = targetFor(label);
    if (!t) return "";
    return std::string(t->figure) + " <= " + format("%g", t->limit);
}

// Markdown rows are pipe-separated. Plain rows pad the first cell to 44 columns and each other
// cell to 26 after a space; snprintf keeps at most 127 characters of a cell.
static void appendRow(std::string& out, const std::vector<std::string>& cells, bool markdown) {
    if (markdown) {
        out += "|";
        for (const std::string& c : cells) out += " " + c + " |";
    } else {
        for (size_t i = 0; i < cells.size(); ++i) {
            char text[128];
            snprintf(text, sizeof text, i == 0 ? "%-44s" : " %-26s", cells[i].c_str());
            out += text;
        }
    }
    out += "\n";
}

// ---------------------------------------------------------------------------
// Statistics
// ---------------------------------------------------------------------------

double quantile(std::vector<double> samples, double q) {
    // Nearest-rank quantile on a sorted copy (the vector is taken by value): the rank is
    // ceil(q·n), counted from 1. For 30 samples and q 0.95, ceil(28.5) = 29 gives the 29th
    // smallest; for 4 samples the median is the 2nd smallest. An empty vector gives 0.
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    size_t rank = (size_t)std::ceil(q * (double)samples.size());
    if (rank > 0) --rank;
    // A q above 1 is clamped to the largest sample.
    if (rank >= samples.size()) rank = samples.size() - 1;
    return samples[rank];
}

double median(const std::vector<double>& samples) { return quantile(samples, 0.5); }

double maximum(const std::vector<double>& samples) {
    // Starts from 0, so an empty series gives 0.
    double m = 0.0;
    for (double v : samples) m = std::max(m, v);
    return m;
}

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

// One line per fact ("fact<TAB>key<TAB>value") and per series
// ("series<TAB>label<TAB>unit<TAB>sample ..."), after "screen<TAB>WxH".
bool saveRun(const BenchRun& run, const std::string& path) {
    // Overwrites the file. Each sample is written with four decimals after a space, so 12.3456789
    // is stored as 12.3457; the result comes from fclose, so a failed final flush counts as
    // failure.
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    fprintf(f, "screen\t%s\n", run.screen.c_str());
    for (const auto& fact : run.facts) fprintf(f, "fact\t%s\t%s\n", fact.first.c_str(), fact.second.c_str());
    for (const BenchSeries& s : run.series) {
        fprintf(f, "series\t%s\t%s\t", s.label.c_str(), s.unit.c_str());
        for (double v : s.samples) fprintf(f, " %.4f", v);
        fputc('\n', f);
    }
    return fclose(f) == 0;
}

// Appends to *run rather than replacing it, so callers pass an empty run. Tabs and newlines both
// separate fields, and a run of them counts as one separator; a line that is none of the three
// kinds, a blank line included, makes the whole load return false.
bool loadRun(const std::string& path, BenchRun* run) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    char line[65536];
    bool ok = true;
    while (ok && fgets(line, sizeof line, f)) {
        std::vector<std::string> fields;
        char* save = nullptr;
        for (char* p = strtok_r(line, "\t\n", &save); p; p = strtok_r(nullptr, "\t\n", &save)) fields.push_back(p);
        if (fields.size() == 2 && fields[0] == "screen") {
            run->screen = fields[1];
        } else if (fields.size() == 3 && fields[0] == "fact") {
            run->facts.push_back({fields[1], fields[2]});
        } else if (fields.size() >= 3 && fields[0] == "series") {
            BenchSeries s{fields[1], fields[2], {}};
            // A series written without samples has only three fields, and its sample list stays
            // empty.
            const char* p = fields.size() > 3 ? fields[3].c_str() : "";
            char* end;
            // strtod skips the space before each sample and leaves end at p when nothing more can
            // be read, which ends the loop.
            for (double v = strtod(p, &end); end != p; v = strtod(p, &end)) {
                s.samples.push_back(v);
                p = end;
            }
            run->series.push_back(s);
        } else {
            ok = false;
        }
    }
    fclose(f);
    return ok;
}

// The rows are the union of series labels over all runs, in first-seen order. Each run adds a
// figure column and a verdict column, and the last column is the target.
std::string formatReport(const std::vector<BenchRun>& runs, bool markdown) {
    std::vector<std::string> labels;
    for (const BenchRun& run : runs)
        for (const BenchSeries& s : run.series)
            if (std::find(labels.begin(), labels.end(), s.label) == labels.end()) labels.push_back(s.label);

    std::string out;
    std::vector<std::string> header{"measure"};
    for (const BenchRun& run : runs) {
        header.push_back(run.screen + ": median / p95 (x floor)");
        header.push_back(run.screen + ": target");
    }
    header.push_back("target");
    appendRow(out, header, markdown);
    if (markdown) {
        std::string rule = "|";
        for (size_t i = 0; i < header.size(); ++i) rule += " --- |";
        out += rule + "\n";
    }
    for (const std::string& label : labels) {
        std::vector<std::string> cells{label};
        const BenchSeries* any = nullptr;
        for (const BenchRun& run : runs) {
            const BenchSeries* s = findSeries(run, label);
            if (s) any = s;
            cells.push_back(cell(run, s));
            cells.push_back(verdict(run, s));
        }
        // The unit shown after the label comes from the last run that has the series.
        cells[0] += any ? " [" + any->unit + "]" : "";
        cells.push_back(targetText(label));
        appendRow(out, cells, markdown);
    }
    return out;
}
