#include "support/ifc_fixture.h"

#include "core/bim/ifc_step_writer.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace IfcFixture {
namespace {

using ZarnJson::str;
using Box = std::array<double, 6>; // min x, y, z, max x, y, z in metres

constexpr double pi = 3.14159265358979323846;

using namespace IfcStepText;

struct Element {
    QString guid, type, name, storey;
    QString material;
    std::optional<Box> box; // drawn: extents in model metres
    std::optional<double> volume;
};

struct Space {
    QString guid, number, name, storey;
    double area = 0, volume = 0;
};

struct Storey {
    QString guid, name, longName;
    double elevation = 0;
    int id = 0;
    int placement = 0;
    std::vector<int> contained;
};

// What a later version of the IFC4 house does differently.
struct Changes {
    bool longerWall = false;    // "Wand Süd" 0.5 m longer
    bool windowGone = false;    // "Fenster 2 (gespiegelt)" left out, its opening kept
    bool newColumnGuid = false; // "Stütze" under a GlobalId of its own
    bool newSlab = false;       // "Dachplatte" over the upper floor
};

// One file being written: records, their counts by type, and what the generator knows.
class House {
public:
    House(bool ifc4, Changes changes = {}) : m_ifc4(ifc4), m_scale(ifc4 ? 1.0 : 1000.0), m_changes(changes) {}

    int add(const QString& type, const QString& args)
    {
        const int id = m_next++;
        m_data += QStringLiteral("#%1=%2(%3);\n").arg(id).arg(type, args).toUtf8();
        if (!m_counts.contains(type))
            m_order.append(type);
        ++m_counts[type];
        return id;
    }

    QString len(double metres) const { return real(metres * m_scale); }
    QString guid() { return guidFor(m_guids++); }

    int point(double x, double y, double z)
    {
        return add("IFCCARTESIANPOINT", QStringLiteral("(%1,%2,%3)").arg(len(x), len(y), len(z)));
    }
    int point2(double x, double y) { return add("IFCCARTESIANPOINT", QStringLiteral("(%1,%2)").arg(len(x), len(y))); }
    int dir(double x, double y, double z)
    {
        return add("IFCDIRECTION", QStringLiteral("(%1,%2,%3)").arg(real(x), real(y), real(z)));
    }
    int axis(double x, double y, double z)
    {
        return add("IFCAXIS2PLACEMENT3D", QStringLiteral("%1,$,$").arg(ref(point(x, y, z))));
    }
    int placement(int relativeTo, double x, double y, double z)
    {
        return add("IFCLOCALPLACEMENT",
                   QStringLiteral("%1,%2").arg(relativeTo ? ref(relativeTo) : QStringLiteral("$"), ref(axis(x, y, z))));
    }
    int shape(const QString& kind, const std::vector<int>& items)
    {
        const int rep =
            add("IFCSHAPEREPRESENTATION", QStringLiteral("%1,'Body','%2',%3").arg(ref(m_context), kind, refs(items)));
        return add("IFCPRODUCTDEFINITIONSHAPE", QStringLiteral("$,$,(%1)").arg(ref(rep)));
    }
    int rectProfile(double w, double d)
    {
        const int pos = add("IFCAXIS2PLACEMENT2D", QStringLiteral("%1,$").arg(ref(point2(w / 2, d / 2))));
        return add("IFCRECTANGLEPROFILEDEF", QStringLiteral(".AREA.,$,%1,%2,%3").arg(ref(pos), len(w), len(d)));
    }
    int extrude(int profile, double height, double z0 = 0)
    {
        return add(
            "IFCEXTRUDEDAREASOLID",
            QStringLiteral("%1,%2,%3,%4").arg(ref(profile), ref(axis(0, 0, z0)), ref(dir(0, 0, 1)), len(height)));
    }
    int box(double w, double d, double h) { return extrude(rectProfile(w, d), h); }
    int polyline(const std::vector<std::array<double, 2>>& points)
    {
        std::vector<int> ids;
        for (const auto& p : points)
            ids.push_back(point2(p[0], p[1]));
        return add("IFCPOLYLINE", refs(ids));
    }

    // A product with its shape at (x, y, z) of the storey; tail is the arguments after Tag.
    int product(const QString& upper, const QString& camel, const QString& name, Storey* storey, double x, double y,
                double z, int shapeId, const QString& tail, std::optional<Box> localBox, std::optional<double> volume,
                const QString& tag = QStringLiteral("$"))
    {
        // An element of a later version that the sequence must not count keeps the others' GlobalIds.
        const QString g = m_guidOverride.isEmpty() ? guid() : std::exchange(m_guidOverride, QString());
        const int place = storey ? placement(storey->placement, x, y, z) : placement(m_building, x, y, z);
        QString args =
            QStringLiteral("%1,%2,%3,$,$,%4,%5,%6")
                .arg(text(g), owner(), text(name), ref(place), shapeId ? ref(shapeId) : QStringLiteral("$"), tag);
        if (!tail.isEmpty())
            args += QStringLiteral(",") + tail;
        const int id = add(upper, args);
        Element e{g, camel, name, storey ? storey->guid : QString(), QString(), std::nullopt, volume};
        if (localBox) {
            const double z0 = storey ? storey->elevation : 0;
            Box b = *localBox;
            b[0] += x, b[3] += x, b[1] += y, b[4] += y, b[2] += z + z0, b[5] += z + z0;
            e.box = b;
        }
        // A shape that the tessellation cannot draw makes the product count as skipped.
        if (shapeId && !localBox)
            ++m_skipped;
        m_elementOf[id] = int(m_elements.size());
        m_elements.push_back(e);
        if (storey)
            storey->contained.push_back(id);
        return id;
    }

    QString owner() const { return m_owner ? ref(m_owner) : QStringLiteral("$"); }

    QByteArray bytes(const QString& schema) const
    {
        return QStringLiteral("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
                              "FILE_NAME('haus.ifc','2026-03-02T10:00:00',('Zarnova'),('Zarnova'),'Zarnova STEP 1',"
                              "'Zarnova Testmodell 1.0','');\nFILE_SCHEMA(('%1'));\nENDSEC;\nDATA;\n")
                   .arg(schema)
                   .toUtf8() +
               m_data + "ENDSEC;\nEND-ISO-10303-21;\n";
    }

    static QString guidFor(int n) { return sequenceGuid(QStringLiteral("2Zarn"), n, 12345, 7); }

    bool m_ifc4;
    double m_scale;
    Changes m_changes;
    QString m_guidOverride; // the GlobalId of the next product instead of the sequence's
    int m_next = 1;
    int m_guids = 0;
    int m_owner = 0;
    int m_context = 0;
    int m_building = 0;
    int m_site = 0; // the site's placement, the one every other placement of the house hangs on
    int m_skipped = 0;
    QByteArray m_data;
    QStringList m_order;
    std::map<QString, int> m_counts;
    std::vector<Element> m_elements;
    std::map<int, int> m_elementOf;
    std::vector<Space> m_spaces;
    std::vector<Storey> m_storeys;
    std::vector<std::pair<int, std::vector<int>>> m_parts; // aggregated parts by host
};

Box boxOf(double w, double d, double h, double z0 = 0)
{
    return {0, 0, z0, w, d, z0 + h};
}

// Project, units, context, site, building and two storeys.
void frame(House& h)
{
    if (!h.m_ifc4) {
        const int person = h.add("IFCPERSON", "$,'M\\X2\\00FC\\X0\\ller','Anna',$,$,$,$,$");
        const int org = h.add("IFCORGANIZATION", "$,'Zarnova Planung',$,$,$");
        const int po = h.add("IFCPERSONANDORGANIZATION", QStringLiteral("%1,%2,$").arg(ref(person), ref(org)));
        const int app = h.add("IFCAPPLICATION", QStringLiteral("%1,'1.0','Zarnova Testmodell','ZTM'").arg(ref(org)));
        h.m_owner = h.add("IFCOWNERHISTORY", QStringLiteral("%1,%2,$,.ADDED.,$,$,$,1767225600").arg(ref(po), ref(app)));
    }
    std::vector<int> units;
    units.push_back(h.add("IFCSIUNIT", h.m_ifc4 ? "*,.LENGTHUNIT.,$,.METRE." : "*,.LENGTHUNIT.,.MILLI.,.METRE."));
    units.push_back(h.add("IFCSIUNIT", "*,.AREAUNIT.,$,.SQUARE_METRE."));
    units.push_back(h.add("IFCSIUNIT", "*,.VOLUMEUNIT.,$,.CUBIC_METRE."));
    const int radian = h.add("IFCSIUNIT", "*,.PLANEANGLEUNIT.,$,.RADIAN.");
    if (h.m_ifc4) {
        const int dims = h.add("IFCDIMENSIONALEXPONENTS", "0,0,0,0,0,0,0");
        const int factor =
            h.add("IFCMEASUREWITHUNIT", QStringLiteral("IFCPLANEANGLEMEASURE(0.0174532925199433),%1").arg(ref(radian)));
        units.push_back(h.add("IFCCONVERSIONBASEDUNIT",
                              QStringLiteral("%1,.PLANEANGLEUNIT.,'DEGREE',%2").arg(ref(dims), ref(factor))));
    } else {
        units.push_back(radian);
    }
    const int assignment = h.add("IFCUNITASSIGNMENT", refs(units));
    const int world = h.axis(0, 0, 0);
    h.m_context = h.add("IFCGEOMETRICREPRESENTATIONCONTEXT", QStringLiteral("$,'Model',3,1.E-05,%1,$").arg(ref(world)));
    const int project =
        h.add("IFCPROJECT", QStringLiteral("%1,%2,'Haus Lindenweg',$,$,'Wohnhaus Lindenweg 4',$,(%3),%4")
                                .arg(text(h.guid()), h.owner(), ref(h.m_context), ref(assignment)));
    const int sitePlace = h.placement(0, 0, 0, 0);
    h.m_site = sitePlace;
    const int site = h.add("IFCSITE", QStringLiteral("%1,%2,'Grundst\\X2\\00FC\\X0\\ck',$,$,%3,$,$,.ELEMENT.,$,$,$,$,$")
                                          .arg(text(h.guid()), h.owner(), ref(sitePlace)));
    const int buildingPlace = h.placement(sitePlace, 0, 0, 0);
    const int building = h.add("IFCBUILDING", QStringLiteral("%1,%2,'Haus A',$,$,%3,$,'Wohnhaus',.ELEMENT.,$,$,$")
                                                  .arg(text(h.guid()), h.owner(), ref(buildingPlace)));
    h.m_building = buildingPlace;
    const struct {
        const char* name;
        const char* longName;
        double elevation;
    } storeys[] = {{"EG", "Erdgeschoss", 0.0}, {"OG", "Obergeschoss", 3.0}};
    std::vector<int> storeyIds;
    for (const auto& s : storeys) {
        Storey storey;
        storey.guid = h.guid();
        storey.name = QString::fromLatin1(s.name);
        storey.longName = QString::fromLatin1(s.longName);
        storey.elevation = s.elevation;
        storey.placement = h.placement(buildingPlace, 0, 0, s.elevation);
        storey.id =
            h.add("IFCBUILDINGSTOREY", QStringLiteral("%1,%2,%3,$,$,%4,$,%5,.ELEMENT.,%6")
                                           .arg(text(storey.guid), h.owner(), text(storey.name), ref(storey.placement),
                                                text(storey.longName), h.len(s.elevation)));
        storeyIds.push_back(storey.id);
        h.m_storeys.push_back(storey);
    }
    h.add("IFCRELAGGREGATES",
          QStringLiteral("%1,%2,$,$,%3,(%4)").arg(text(h.guid()), h.owner(), ref(project), ref(site)));
    h.add("IFCRELAGGREGATES",
          QStringLiteral("%1,%2,$,$,%3,(%4)").arg(text(h.guid()), h.owner(), ref(site), ref(building)));
    h.add("IFCRELAGGREGATES",
          QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), ref(building), refs(storeyIds)));
}

// Spaces with quantities, aggregated into their storey.
void spaces(House& h, int storeyIndex, const std::vector<std::pair<QString, QString>>& rooms)
{
    Storey& storey = h.m_storeys[size_t(storeyIndex)];
    std::vector<int> ids;
    double x = 0.3;
    for (const auto& [number, name] : rooms) {
        const double w = 4.5, d = 3.5, height = 2.5;
        const QString g = h.guid();
        const int shape = h.shape("SweptSolid", {h.box(w, d, height)});
        const int place = h.placement(storey.placement, x, 0.3, 0);
        const QString tail =
            h.m_ifc4 ? QStringLiteral(".ELEMENT.,.SPACE.,$") : QStringLiteral(".ELEMENT.,.INTERNAL.,$");
        const int space =
            h.add("IFCSPACE", QStringLiteral("%1,%2,%3,$,$,%4,%5,%6,%7")
                                  .arg(text(g), h.owner(), text(number), ref(place), ref(shape), text(name), tail));
        const int area =
            h.add("IFCQUANTITYAREA", QStringLiteral("'NetFloorArea',$,$,%1%2").arg(real(w * d), h.m_ifc4 ? ",$" : ""));
        const int volume =
            h.add("IFCQUANTITYVOLUME",
                  QStringLiteral("'NetVolume',$,$,%1%2").arg(real(w * d * height), h.m_ifc4 ? ",$" : ""));
        const int quantities = h.add("IFCELEMENTQUANTITY", QStringLiteral("%1,%2,'Qto_SpaceBaseQuantities',$,$,(%3,%4)")
                                                               .arg(text(h.guid()), h.owner(), ref(area), ref(volume)));
        h.add("IFCRELDEFINESBYPROPERTIES",
              QStringLiteral("%1,%2,$,$,(%3),%4").arg(text(h.guid()), h.owner(), ref(space), ref(quantities)));
        ids.push_back(space);
        h.m_spaces.push_back({g, number, name, storey.guid, w * d, w * d * height});
        x += 4.8;
    }
    h.add("IFCRELAGGREGATES",
          QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), ref(storey.id), refs(ids)));
}

// A wall's property set and its layer set Beton/Dämmung.
void wallData(House& h, const std::vector<int>& walls)
{
    const int external = h.add("IFCPROPERTYSINGLEVALUE", "'IsExternal',$,IFCBOOLEAN(.T.),$");
    const int bearing = h.add("IFCPROPERTYSINGLEVALUE", "'LoadBearing',$,IFCBOOLEAN(.T.),$");
    const int fire = h.add("IFCPROPERTYSINGLEVALUE", "'FireRating',$,IFCLABEL('F90'),$");
    const int length =
        h.add("IFCPROPERTYSINGLEVALUE", QStringLiteral("'Dicke',$,IFCLENGTHMEASURE(%1),$").arg(h.len(0.3)));
    const int set = h.add("IFCPROPERTYSET",
                          QStringLiteral("%1,%2,'Pset_WallCommon',$,(%3,%4,%5,%6)")
                              .arg(text(h.guid()), h.owner(), ref(external), ref(bearing), ref(fire), ref(length)));
    h.add("IFCRELDEFINESBYPROPERTIES",
          QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), refs(walls), ref(set)));
    const int beton = h.add("IFCMATERIAL", h.m_ifc4 ? "'Beton',$,$" : "'Beton'");
    const int daemmung = h.add("IFCMATERIAL", h.m_ifc4 ? "'D\\X2\\00E4\\X0\\mmung',$,$" : "'D\\X2\\00E4\\X0\\mmung'");
    const QString layerTail = h.m_ifc4 ? QStringLiteral(",$,$,$,$,$") : QString();
    const int l1 = h.add("IFCMATERIALLAYER", QStringLiteral("%1,%2,$%3").arg(ref(beton), h.len(0.2), layerTail));
    const int l2 = h.add("IFCMATERIALLAYER", QStringLiteral("%1,%2,$%3").arg(ref(daemmung), h.len(0.1), layerTail));
    const int layers =
        h.add("IFCMATERIALLAYERSET", QStringLiteral("(%1,%2),$%3").arg(ref(l1), ref(l2), h.m_ifc4 ? ",$" : ""));
    const int usage = h.add("IFCMATERIALLAYERSETUSAGE",
                            QStringLiteral("%1,.AXIS2.,.POSITIVE.,0.%2").arg(ref(layers), h.m_ifc4 ? ",$" : ""));
    h.add("IFCRELASSOCIATESMATERIAL",
          QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), refs(walls), ref(usage)));
    for (int wall : walls)
        h.m_elements[size_t(h.m_elementOf.at(wall))].material = QStringLiteral("Beton / Dämmung");
}

// An opening in host at (x, y, z) of the host's frame, w × d × height, filled by filler (or 0).
void opening(House& h, int host, const Storey& storey, double x, double y, double z, double w, double d, double height,
             int filler)
{
    const int shape = h.shape("SweptSolid", {h.box(w, d, height)});
    const int place = h.placement(storey.placement, x, y, z);
    const QString type = h.m_ifc4 ? QStringLiteral("IFCOPENINGSTANDARDCASE") : QStringLiteral("IFCOPENINGELEMENT");
    const int open =
        h.add(type, QStringLiteral("%1,%2,'\\X2\\00D6\\X0\\ffnung',$,$,%3,%4,$%5")
                        .arg(text(h.guid()), h.owner(), ref(place), ref(shape), h.m_ifc4 ? ",.OPENING." : ""));
    h.add("IFCRELVOIDSELEMENT", QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), ref(host), ref(open)));
    if (filler)
        h.add("IFCRELFILLSELEMENT",
              QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), ref(open), ref(filler)));
}

// A representation map of a w × d × height box and a mapped item of it; mirrored along x when asked.
int mapped(House& h, double w, double d, double height, bool mirrored)
{
    const int origin = h.axis(0, 0, 0);
    const int rep =
        h.add("IFCSHAPEREPRESENTATION",
              QStringLiteral("%1,'Body','SweptSolid',(%2)").arg(ref(h.m_context), ref(h.box(w, d, height))));
    const int map = h.add("IFCREPRESENTATIONMAP", QStringLiteral("%1,%2").arg(ref(origin), ref(rep)));
    // A mirror keeps the second axis where it was while the first turns round.
    const QString axis2 = mirrored ? ref(h.dir(0, 1, 0)) : QStringLiteral("$");
    const int target =
        h.add("IFCCARTESIANTRANSFORMATIONOPERATOR3D",
              QStringLiteral("%1,%2,%3,1.,$").arg(ref(h.dir(mirrored ? -1 : 1, 0, 0)), axis2, ref(h.point(0, 0, 0))));
    const int item = h.add("IFCMAPPEDITEM", QStringLiteral("%1,%2").arg(ref(map), ref(target)));
    return h.shape("MappedRepresentation", {item});
}

// A closed faceted shell of quads, each given by its corner points and inner loops.
int facetedBrep(House& h, const std::vector<std::vector<std::vector<std::array<double, 3>>>>& faces)
{
    std::vector<int> faceIds;
    for (const auto& loops : faces) {
        std::vector<int> bounds;
        for (size_t k = 0; k < loops.size(); ++k) {
            std::vector<int> pts;
            for (const auto& p : loops[k])
                pts.push_back(h.point(p[0], p[1], p[2]));
            const int loop = h.add("IFCPOLYLOOP", refs(pts));
            bounds.push_back(
                h.add(k == 0 ? "IFCFACEOUTERBOUND" : "IFCFACEBOUND", QStringLiteral("%1,.T.").arg(ref(loop))));
        }
        faceIds.push_back(h.add("IFCFACE", refs(bounds)));
    }
    const int shell = h.add("IFCCLOSEDSHELL", refs(faceIds));
    return h.add("IFCFACETEDBREP", ref(shell));
}

// A square tube: outer side a, inner side b, height z, as a brep whose caps have inner bounds.
int hollowColumn(House& h, double a, double b, double z)
{
    const double o0 = 0, o1 = a, i0 = (a - b) / 2, i1 = (a + b) / 2;
    using P = std::array<double, 3>;
    const auto ring = [](double lo, double hi, double zz) {
        return std::vector<P>{{lo, lo, zz}, {hi, lo, zz}, {hi, hi, zz}, {lo, hi, zz}};
    };
    std::vector<std::vector<std::vector<P>>> faces;
    const auto reversed = [](std::vector<P> r) {
        std::reverse(r.begin(), r.end());
        return r;
    };
    // Every face turns counter-clockwise seen from outside the solid; an inner bound the other way.
    faces.push_back({reversed(ring(o0, o1, 0)), ring(i0, i1, 0)});
    faces.push_back({ring(o0, o1, z), reversed(ring(i0, i1, z))});
    for (const auto& [lo, hi, outside] : {std::tuple{o0, o1, true}, std::tuple{i0, i1, false}}) {
        const std::vector<P> r = ring(lo, hi, 0);
        for (size_t k = 0; k < 4; ++k) {
            const P& p = r[k];
            const P& q = r[(k + 1) % 4];
            const std::vector<P> side{p, q, {q[0], q[1], z}, {p[0], p[1], z}};
            faces.push_back({outside ? side : reversed(side)});
        }
    }
    return facetedBrep(h, faces);
}

// The railing's path: 2 m straight along x, then a quarter circle of radius 1 m to (3, 1), at the
// height z; the circle's trim in the file's angle unit.
int railingSolid(House& h, double z, double radius)
{
    const int a = h.point(0, 0, z), b = h.point(2, 0, z);
    const int line = h.add("IFCPOLYLINE", QStringLiteral("(%1,%2)").arg(ref(a), ref(b)));
    const int centre = h.add("IFCAXIS2PLACEMENT3D", QStringLiteral("%1,$,$").arg(ref(h.point(2, 1, z))));
    const int circle = h.add("IFCCIRCLE", QStringLiteral("%1,%2").arg(ref(centre), h.len(1)));
    const double from = h.m_ifc4 ? 270.0 : 1.5 * pi, to = h.m_ifc4 ? 360.0 : 2 * pi;
    const int arc =
        h.add("IFCTRIMMEDCURVE", QStringLiteral("%1,(IFCPARAMETERVALUE(%2)),(IFCPARAMETERVALUE(%3)),.T.,.PARAMETER.")
                                     .arg(ref(circle), real(from), real(to)));
    const int s1 = h.add("IFCCOMPOSITECURVESEGMENT", QStringLiteral(".CONTINUOUS.,.T.,%1").arg(ref(line)));
    const int s2 = h.add("IFCCOMPOSITECURVESEGMENT", QStringLiteral(".CONTINUOUS.,.T.,%1").arg(ref(arc)));
    const int curve = h.add("IFCCOMPOSITECURVE", QStringLiteral("(%1,%2),.F.").arg(ref(s1), ref(s2)));
    return h.add("IFCSWEPTDISKSOLID", QStringLiteral("%1,%2,$,$,$").arg(ref(curve), h.len(radius)));
}

// A stair flight: a sawtooth profile of `steps` steps in the x–z plane, extruded `width` along y.
int flightSolid(House& h, int steps, double rise, double run, double width, double* area)
{
    std::vector<std::array<double, 2>> pts{{0, 0}};
    for (int k = 0; k < steps; ++k) {
        pts.push_back({k * run, (k + 1) * rise});
        pts.push_back({(k + 1) * run, (k + 1) * rise});
    }
    pts.push_back({steps * run, 0});
    pts.push_back({0, 0});
    // Shoelace over the closed ring (the last point repeats the first).
    double a = 0;
    for (size_t k = 0; k + 1 < pts.size(); ++k)
        a += pts[k][0] * pts[k + 1][1] - pts[k + 1][0] * pts[k][1];
    *area = std::abs(a) / 2;
    const int profile = h.add("IFCARBITRARYCLOSEDPROFILEDEF", QStringLiteral(".AREA.,$,%1").arg(ref(h.polyline(pts))));
    // The profile's plane is x–z: its local y is the world z, the extrusion runs along world y.
    const int pos =
        h.add("IFCAXIS2PLACEMENT3D",
              QStringLiteral("%1,%2,%3").arg(ref(h.point(0, 0, 0)), ref(h.dir(0, -1, 0)), ref(h.dir(1, 0, 0))));
    return h.add("IFCEXTRUDEDAREASOLID",
                 QStringLiteral("%1,%2,%3,%4").arg(ref(profile), ref(pos), ref(h.dir(0, 0, -1)), h.len(width)));
}

void contain(House& h)
{
    for (Storey& s : h.m_storeys)
        if (!s.contained.empty())
            h.add("IFCRELCONTAINEDINSPATIALSTRUCTURE",
                  QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), refs(s.contained), ref(s.id)));
    for (const auto& [host, parts] : h.m_parts)
        h.add("IFCRELAGGREGATES",
              QStringLiteral("%1,%2,$,$,%3,%4").arg(text(h.guid()), h.owner(), ref(host), refs(parts)));
}

// The parts of both houses: the walls of the ground floor with a door and two windows, the stair,
// the railing, the column and the proxy.
struct Common {
    int south = 0, north = 0;
};

Common commonParts(House& h, bool standardCaseWalls)
{
    Storey& eg = h.m_storeys[0];
    Storey& og = h.m_storeys[1];
    const QString wallUpper = standardCaseWalls ? QStringLiteral("IFCWALLSTANDARDCASE") : QStringLiteral("IFCWALL");
    const QString wallCamel = standardCaseWalls ? QStringLiteral("IfcWallStandardCase") : QStringLiteral("IfcWall");
    const QString wallTail = h.m_ifc4 ? QStringLiteral(".SOLIDWALL.") : QString();
    const double len = 10, thick = 0.3, height = 2.8;
    Common c;
    const double southLen = h.m_changes.longerWall ? len + 0.5 : len;
    c.south = h.product(wallUpper, wallCamel, QStringLiteral("Wand Süd"), &eg, 0, 0, 0,
                        h.shape("SweptSolid", {h.box(southLen, thick, height)}), wallTail,
                        boxOf(southLen, thick, height), southLen * thick * height);
    c.north = h.product(wallUpper, wallCamel, QStringLiteral("Wand Nord"), &eg, 0, 7.7, 0,
                        h.shape("SweptSolid", {h.box(len, thick, height)}), wallTail, boxOf(len, thick, height),
                        len * thick * height);
    const int west = h.product(wallUpper, wallCamel, QStringLiteral("Wand West"), &eg, 0, 0.3, 0,
                               h.shape("SweptSolid", {h.box(thick, 7.4, height)}), wallTail, boxOf(thick, 7.4, height),
                               thick * 7.4 * height);
    // Clipped by a half space: the second operand is never subtracted, so the whole box is drawn.
    const int plane = h.add("IFCPLANE", ref(h.axis(0, 0, 2.5)));
    const int half = h.add("IFCHALFSPACESOLID", QStringLiteral("%1,.F.").arg(ref(plane)));
    const int clipped = h.add("IFCBOOLEANCLIPPINGRESULT",
                              QStringLiteral(".DIFFERENCE.,%1,%2").arg(ref(h.box(thick, 7.4, height)), ref(half)));
    const int east =
        h.product(wallUpper, wallCamel, QStringLiteral("Wand Ost"), &eg, len - thick, 0.3, 0,
                  h.shape("Clipping", {clipped}), wallTail, boxOf(thick, 7.4, height), thick * 7.4 * height);
    wallData(h, {c.south, c.north, west, east});

    const QString doorTail = h.m_ifc4 ? QStringLiteral("%1,%2,.DOOR.,.SINGLE_SWING_LEFT.,$").arg(h.len(2.1), h.len(1.0))
                                      : QStringLiteral("%1,%2").arg(h.len(2.1), h.len(1.0));
    const int door =
        h.product("IFCDOOR", "IfcDoor", QStringLiteral("Haustür"), &eg, 2, 0.1, 0, mapped(h, 1.0, 0.1, 2.1, false),
                  doorTail, boxOf(1.0, 0.1, 2.1), 1.0 * 0.1 * 2.1, QStringLiteral("'T-01'"));
    opening(h, c.south, eg, 2, 0, 0, 1.0, thick, 2.1, door);
    const QString windowTail = h.m_ifc4 ? QStringLiteral("%1,%2,.WINDOW.,.SINGLE_PANEL.,$").arg(h.len(1.2), h.len(1.5))
                                        : QStringLiteral("%1,%2").arg(h.len(1.2), h.len(1.5));
    const int w1 = h.product("IFCWINDOW", "IfcWindow", QStringLiteral("Fenster 1"), &eg, 2, 7.8, 0.9,
                             mapped(h, 1.5, 0.1, 1.2, false), windowTail, boxOf(1.5, 0.1, 1.2), 1.5 * 0.1 * 1.2,
                             QStringLiteral("'F-01'"));
    opening(h, c.north, eg, 2, 7.7, 0.9, 1.5, thick, 1.2, w1);
    // Mirrored along x: the box reaches from x − 1.5 to x. Left out, it still takes its GlobalId
    // and that of its filling, so the later elements keep theirs.
    if (h.m_changes.windowGone) {
        h.guid();
        opening(h, c.north, eg, 6, 7.7, 0.9, 1.5, thick, 1.2, 0);
        h.guid();
    } else {
        const int w2 = h.product("IFCWINDOW", "IfcWindow", QStringLiteral("Fenster 2 (gespiegelt)"), &eg, 7.5, 7.8, 0.9,
                                 mapped(h, 1.5, 0.1, 1.2, true), windowTail, Box{-1.5, 0, 0, 0, 0.1, 1.2},
                                 1.5 * 0.1 * 1.2, QStringLiteral("'F-02'"));
        opening(h, c.north, eg, 6, 7.7, 0.9, 1.5, thick, 1.2, w2);
    }

    // A stair of two flights of eight steps, 0.175 m rise, 0.28 m run, 1 m wide.
    const QString stairTail =
        h.m_ifc4 ? QStringLiteral(".STRAIGHT_RUN_STAIR.") : QStringLiteral(".TWO_STRAIGHT_RUN_STAIR.");
    const int stair = h.product("IFCSTAIR", "IfcStair", QStringLiteral("Treppe"), &eg, 6, 1, 0, 0, stairTail,
                                std::nullopt, std::nullopt);
    std::vector<int> flights;
    for (int k = 0; k < 2; ++k) {
        double area = 0;
        const int solid = flightSolid(h, 8, 0.175, 0.28, 1.0, &area);
        const QString tail =
            QStringLiteral("8,8,%1,%2%3").arg(h.len(0.175), h.len(0.28), h.m_ifc4 ? ",.STRAIGHT." : "");
        const double x = 6, y = 1 + k * 1.1, z = k * 1.4;
        flights.push_back(h.product("IFCSTAIRFLIGHT", "IfcStairFlight", QStringLiteral("Treppenlauf %1").arg(k + 1),
                                    nullptr, x, y, z, h.shape("SweptSolid", {solid}), tail,
                                    boxOf(8 * 0.28, 1.0, 8 * 0.175), area * 1.0));
    }
    h.m_parts.push_back({stair, flights});

    const double radius = 0.025;
    // Drawn as an eight-sided tube along the polyline of the path (the quarter circle in six
    // segments): its volume is that of the open prisms, near but not equal to the mesh's.
    const double pathLength = 2 + 6 * 2 * std::sin(pi / 24);
    const double octagon = 2 * std::sqrt(2.0) * radius * radius;
    const int railing =
        h.product("IFCRAILING", "IfcRailing", QStringLiteral("Geländer"), &og, 0.5, 0.5, 0,
                  h.shape("AdvancedSweptSolid", {railingSolid(h, 1.0, radius)}), QStringLiteral(".HANDRAIL."),
                  Box{0, -radius, 1 - radius, 3 + radius, 1, 1 + radius}, octagon * pathLength);
    (void)railing;
    const QString columnTail = h.m_ifc4 ? QStringLiteral(".COLUMN.") : QString();
    if (h.m_changes.newColumnGuid) {
        h.guid(); // the earlier GlobalId stays unused
        h.m_guidOverride = House::guidFor(9001);
    }
    h.product("IFCCOLUMN", "IfcColumn", QStringLiteral("Stütze"), &og, 5, 4, 0,
              h.shape("Brep", {hollowColumn(h, 0.4, 0.2, 2.8)}), columnTail, boxOf(0.4, 0.4, 2.8), (0.16 - 0.04) * 2.8);
    const QString proxyTail = h.m_ifc4 ? QStringLiteral(".NOTDEFINED.") : QStringLiteral("$");
    h.product("IFCBUILDINGELEMENTPROXY", "IfcBuildingElementProxy", QStringLiteral("Kamin"), &og, 8, 5, 0,
              h.shape("SweptSolid", {h.box(0.5, 0.5, 3.5)}), proxyTail, boxOf(0.5, 0.5, 3.5), 0.5 * 0.5 * 3.5);
    return c;
}

void houseParts2x3(House& h)
{
    commonParts(h, true);
    Storey& og = h.m_storeys[1];
    // The ceiling over the ground floor: a profile with a void for the stair, and an opening of its own.
    const int outer = h.polyline({{0, 0}, {10, 0}, {10, 8}, {0, 8}, {0, 0}});
    const int inner = h.polyline({{6, 1}, {8.3, 1}, {8.3, 3.2}, {6, 3.2}, {6, 1}});
    const int profile =
        h.add("IFCARBITRARYPROFILEDEFWITHVOIDS", QStringLiteral(".AREA.,$,%1,(%2)").arg(ref(outer), ref(inner)));
    const double area = 80 - 2.3 * 2.2;
    const int slab = h.product("IFCSLAB", "IfcSlab", QStringLiteral("Decke über EG"), &og, 0, 0, -0.2,
                               h.shape("SweptSolid", {h.extrude(profile, 0.2)}), QStringLiteral(".FLOOR."),
                               Box{0, 0, 0, 10, 8, 0.2}, area * 0.2);
    opening(h, slab, og, 1, 6, -0.2, 0.3, 0.3, 0.2, 0);
    spaces(h, 0,
           {{QStringLiteral("1.10"), QStringLiteral("Küche")}, {QStringLiteral("1.2"), QStringLiteral("Wohnen")}});
    spaces(h, 1, {{QStringLiteral("2.1"), QStringLiteral("Schlafen")}});
    contain(h);
}

// An extruded member of the given profile, 2 m long, lying on the ground floor at x.
void member(House& h, const QString& name, int profile, double x, double profileArea, double halfW, double halfD)
{
    h.product("IFCMEMBER", "IfcMember", name, &h.m_storeys[1], x, 6.5, 0,
              h.shape("SweptSolid", {h.extrude(profile, 2.0)}), QStringLiteral(".POST."),
              Box{-halfW, -halfD, 0, halfW, halfD, 2.0}, profileArea * 2.0);
}

void houseParts4(House& h)
{
    commonParts(h, false);
    Storey& eg = h.m_storeys[0];
    Storey& og = h.m_storeys[1];
    // A floor slab as a triangulated box whose points are picked through PnIndex (the list holds an
    // unused point first).
    {
        const double w = 10, d = 8, t = 0.25;
        QStringList pts{QStringLiteral("(99.,99.,99.)")};
        for (int k = 0; k < 8; ++k)
            pts.append(QStringLiteral("(%1,%2,%3)").arg(real(k & 1 ? w : 0), real(k & 2 ? d : 0), real(k & 4 ? t : 0)));
        const int list = h.add("IFCCARTESIANPOINTLIST3D", QStringLiteral("(%1)").arg(pts.join(',')));
        // Corners by bit (x 1, y 2, z 4), numbered 1..8 through PnIndex 2..9.
        const int tris[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                 {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
        QStringList idx;
        for (const auto& t3 : tris)
            idx.append(QStringLiteral("(%1,%2,%3)").arg(t3[0]).arg(t3[1]).arg(t3[2]));
        const int set = h.add("IFCTRIANGULATEDFACESET",
                              QStringLiteral("%1,$,.T.,(%2),(2,3,4,5,6,7,8,9)").arg(ref(list), idx.join(',')));
        h.product("IFCSLAB", "IfcSlab", QStringLiteral("Bodenplatte"), &eg, 0, 0, -t, h.shape("Tessellation", {set}),
                  QStringLiteral(".BASESLAB."), boxOf(w, d, t), w * d * t);
    }
    // The ceiling as a polygonal face set whose caps have a void for the stair.
    {
        const double t = 0.2;
        QStringList pts;
        const double ring[2][4][2] = {{{0, 0}, {10, 0}, {10, 8}, {0, 8}}, {{6, 1}, {8.3, 1}, {8.3, 3.2}, {6, 3.2}}};
        for (int z = 0; z < 2; ++z)
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 4; ++k)
                    pts.append(QStringLiteral("(%1,%2,%3)").arg(real(ring[r][k][0]), real(ring[r][k][1]), real(z * t)));
        // Points: bottom outer 1-4, bottom inner 5-8, top outer 9-12, top inner 13-16.
        const int list = h.add("IFCCARTESIANPOINTLIST3D", QStringLiteral("(%1)").arg(pts.join(',')));
        std::vector<int> faces;
        faces.push_back(h.add("IFCINDEXEDPOLYGONALFACEWITHVOIDS", "(1,4,3,2),((5,6,7,8))"));
        faces.push_back(h.add("IFCINDEXEDPOLYGONALFACEWITHVOIDS", "(9,10,11,12),((13,16,15,14))"));
        for (int k = 0; k < 4; ++k) {
            const int a = 1 + k, b = 1 + (k + 1) % 4;
            faces.push_back(
                h.add("IFCINDEXEDPOLYGONALFACE", QStringLiteral("(%1,%2,%3,%4)").arg(a).arg(b).arg(b + 8).arg(a + 8)));
            faces.push_back(h.add("IFCINDEXEDPOLYGONALFACE",
                                  QStringLiteral("(%1,%2,%3,%4)").arg(a + 4).arg(a + 12).arg(b + 12).arg(b + 4)));
        }
        const int set = h.add("IFCPOLYGONALFACESET", QStringLiteral("%1,.T.,%2,$").arg(ref(list), refs(faces)));
        const int slab = h.product("IFCSLAB", "IfcSlab", QStringLiteral("Decke über EG"), &og, 0, 0, -t,
                                   h.shape("Tessellation", {set}), QStringLiteral(".FLOOR."), Box{0, 0, 0, 10, 8, t},
                                   (80 - 2.3 * 2.2) * t);
        opening(h, slab, og, 1, 6, -t, 0.3, 0.3, t, 0);
    }
    // A bay of a D-shaped plan: a 2 × 1 rectangle closed by a half circle, an indexed poly curve with an arc.
    {
        const int list = h.add("IFCCARTESIANPOINTLIST2D", "((0.,0.),(2.,0.),(2.5,0.5),(2.,1.),(0.,1.))");
        const int curve = h.add(
            "IFCINDEXEDPOLYCURVE",
            QStringLiteral("%1,(IFCLINEINDEX((1,2)),IFCARCINDEX((2,3,4)),IFCLINEINDEX((4,5,1))),.F.").arg(ref(list)));
        const int profile = h.add("IFCARBITRARYCLOSEDPROFILEDEF", QStringLiteral(".AREA.,'Erker',%1").arg(ref(curve)));
        // The half circle is drawn in twelve segments of 15 degrees.
        const double area = 2.0 + 6 * 0.25 * std::sin(pi / 12);
        h.product("IFCWALL", "IfcWall", QStringLiteral("Erker"), &og, 1, 8, 0,
                  h.shape("SweptSolid", {h.extrude(profile, 2.5)}), QStringLiteral(".SOLIDWALL."), boxOf(2.5, 1.0, 2.5),
                  area * 2.5);
    }
    // Steel members of the six shape profiles.
    const auto pos = [&] { return ref(h.add("IFCAXIS2PLACEMENT2D", QStringLiteral("%1,$").arg(ref(h.point2(0, 0))))); };
    const double w = 0.2, d = 0.3, tw = 0.01, tf = 0.015, t = 0.01;
    member(h, "Profil I",
           h.add("IFCISHAPEPROFILEDEF",
                 QStringLiteral(".AREA.,'I',%1,%2,%3,%4,%5,$,$,$").arg(pos(), real(w), real(d), real(tw), real(tf))),
           0.5, 2 * w * tf + (d - 2 * tf) * tw, w / 2, d / 2);
    member(h, "Profil L",
           h.add("IFCLSHAPEPROFILEDEF",
                 QStringLiteral(".AREA.,'L',%1,%2,%3,%4,$,$,$").arg(pos(), real(d), real(w), real(t))),
           1.5, w * t + (d - t) * t, w / 2, d / 2);
    member(h, "Profil U",
           h.add("IFCUSHAPEPROFILEDEF",
                 QStringLiteral(".AREA.,'U',%1,%2,%3,%4,%5,$,$,$").arg(pos(), real(d), real(w), real(tw), real(tf))),
           2.5, 2 * w * tf + (d - 2 * tf) * tw, w / 2, d / 2);
    member(
        h, "Profil T",
        h.add("IFCTSHAPEPROFILEDEF",
              QStringLiteral(".AREA.,'T',%1,%2,%3,%4,%5,$,$,$,$,$").arg(pos(), real(d), real(w), real(tw), real(tf))),
        3.5, w * tf + (d - tf) * tw, w / 2, d / 2);
    member(h, "Profil C",
           h.add("IFCCSHAPEPROFILEDEF",
                 QStringLiteral(".AREA.,'C',%1,%2,%3,%4,%5,$").arg(pos(), real(d), real(w), real(t), real(0.05))),
           4.5, 2 * w * t + (d - 2 * t) * t + 2 * (0.05 - t) * t, w / 2, d / 2);
    member(h, "Profil Z",
           h.add("IFCZSHAPEPROFILEDEF",
                 QStringLiteral(".AREA.,'Z',%1,%2,%3,%4,%5,$,$").arg(pos(), real(d), real(w), real(tw), real(tf))),
           5.5, 2 * w * tf + (d - 2 * tf) * tw, w - tw / 2, d / 2);
    // A tapered extrusion from 0.6 × 0.6 to 0.3 × 0.3, both profiles at their corner: a leaning
    // frustum.
    {
        const int start = h.rectProfile(0.6, 0.6);
        const int end = h.rectProfile(0.3, 0.3);
        const int solid = h.add("IFCEXTRUDEDAREASOLIDTAPERED",
                                QStringLiteral("%1,%2,%3,%4,%5")
                                    .arg(ref(start), ref(h.axis(0, 0, 0)), ref(h.dir(0, 0, 1)), real(1.2), ref(end)));
        h.product("IFCCOLUMN", "IfcColumn", QStringLiteral("Sockel"), &eg, 8.5, 4, 0, h.shape("SweptSolid", {solid}),
                  QStringLiteral(".COLUMN."), boxOf(0.6, 0.6, 1.2), 1.2 / 3 * (0.36 + 0.09 + 0.18));
    }
    // A revolved solid, a quarter turn about the y axis through its position, so it reaches below
    // the floor; and an advanced brep with a face of nothing, which draws nothing.
    {
        const int axis1 =
            h.add("IFCAXIS1PLACEMENT", QStringLiteral("%1,%2").arg(ref(h.point(0, 0, 0)), ref(h.dir(0, 1, 0))));
        const int solid =
            h.add("IFCREVOLVEDAREASOLID",
                  QStringLiteral("%1,%2,%3,90.").arg(ref(h.rectProfile(0.2, 0.5)), ref(h.axis(0.5, 0, 0)), ref(axis1)));
        h.product("IFCFURNISHINGELEMENT", "IfcFurnishingElement", QStringLiteral("Vase"), &og, 7, 2, 0,
                  h.shape("SweptSolid", {solid}), QString(), Box{0.5, 0, -0.2, 0.7, 0.5, 0},
                  6 * 0.2 * 0.2 / 2 * std::sin(pi / 12) * 0.5); // six wedges of 15°
        const int face = h.add("IFCADVANCEDFACE", "(),$,.T.");
        const int shell = h.add("IFCCLOSEDSHELL", QStringLiteral("(%1)").arg(ref(face)));
        const int brep = h.add("IFCADVANCEDBREP", ref(shell));
        h.product("IFCBUILDINGELEMENTPROXY", "IfcBuildingElementProxy", QStringLiteral("Freiform"), &og, 7, 3, 0,
                  h.shape("AdvancedBrep", {brep}), QStringLiteral(".NOTDEFINED."), std::nullopt, std::nullopt);
    }
    if (h.m_changes.newSlab) {
        h.m_guidOverride = House::guidFor(9002);
        h.product("IFCSLAB", "IfcSlab", QStringLiteral("Dachplatte"), &og, 0, 0, 2.8,
                  h.shape("SweptSolid", {h.box(10, 8, 0.2)}), QStringLiteral(".ROOF."), boxOf(10, 8, 0.2),
                  10 * 8 * 0.2);
    }
    spaces(h, 0,
           {{QStringLiteral("1.10"), QStringLiteral("Küche")},
            {QStringLiteral("1.2"), QStringLiteral("Wohnen")},
            {QStringLiteral("1.9"), QStringLiteral("Bad")}});
    spaces(h, 1, {{QStringLiteral("2.1"), QStringLiteral("Schlafen")}});
    contain(h);
}

House build2x3()
{
    House h(false);
    frame(h);
    houseParts2x3(h);
    return h;
}

House build4(Changes changes = {})
{
    House h(true, changes);
    frame(h);
    houseParts4(h);
    return h;
}

ordered_json boxJson(const Box& b)
{
    return {{"min", {b[0], b[1], b[2]}}, {"max", {b[3], b[4], b[5]}}};
}

ordered_json truthOf(const House& h, const QString& schema)
{
    ordered_json types = ordered_json::object();
    int entities = 0;
    for (const QString& type : h.m_order) {
        types[type.toStdString()] = h.m_counts.at(type);
        entities += h.m_counts.at(type);
    }
    ordered_json storeys = ordered_json::array();
    for (const Storey& s : h.m_storeys)
        storeys.push_back(
            {{"guid", str(s.guid)}, {"name", str(s.name)}, {"longName", str(s.longName)}, {"elevation", s.elevation}});
    ordered_json spaces = ordered_json::array();
    for (const Space& s : h.m_spaces)
        spaces.push_back({{"guid", str(s.guid)},
                          {"number", str(s.number)},
                          {"name", str(s.name)},
                          {"storeyGuid", str(s.storey)},
                          {"area", s.area},
                          {"volume", s.volume}});
    // The reader's list: contained elements in containment order, each followed by its parts.
    ordered_json elements = ordered_json::array();
    ordered_json meshed = ordered_json::array();
    std::map<int, std::vector<int>> partsOf(h.m_parts.begin(), h.m_parts.end());
    const auto walk = [&](int id, const QString& storey, auto&& self) -> void {
        const Element& e = h.m_elements[size_t(h.m_elementOf.at(id))];
        elements.push_back({{"guid", str(e.guid)},
                            {"ifcType", str(e.type)},
                            {"name", str(e.name)},
                            {"storeyGuid", str(storey)},
                            {"material", str(e.material)}});
        if (const auto parts = partsOf.find(id); parts != partsOf.end())
            for (int part : parts->second)
                self(part, storey, self);
    };
    for (const Storey& s : h.m_storeys)
        for (int id : s.contained)
            walk(id, s.guid, walk);
    // What the tessellation draws, in entity number order.
    for (const auto& [id, index] : h.m_elementOf) {
        const Element& e = h.m_elements[size_t(index)];
        if (!e.box)
            continue;
        ordered_json m = {{"guid", str(e.guid)}, {"type", str(e.type.toUpper())}, {"name", str(e.name)}};
        m.update(boxJson(*e.box));
        m["volume"] = e.volume ? ordered_json(*e.volume) : ordered_json();
        meshed.push_back(m);
    }
    return {{"schema", str(schema)}, {"entities", entities}, {"types", types},   {"storeys", storeys},
            {"spaces", spaces},      {"elements", elements}, {"meshed", meshed}, {"skipped", h.m_skipped}};
}

void save(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
}

} // namespace

QByteArray house2x3()
{
    return build2x3().bytes(QStringLiteral("IFC2X3"));
}

QByteArray house4()
{
    return build4().bytes(QStringLiteral("IFC4"));
}

QByteArray house4Variant()
{
    return build4(Changes{true, true, true, true}).bytes(QStringLiteral("IFC4"));
}

ordered_json variantCompare()
{
    const House before = build4();
    const House after = build4(Changes{true, true, true, true});
    const auto guidOf = [](const House& h, const QString& name) {
        for (const Element& e : h.m_elements)
            if (e.name == name)
                return e.guid;
        throw ZarnError(QStringLiteral("Das Testmodell hat kein Bauteil „%1“.").arg(name));
    };
    return {{"added", {str(guidOf(after, QStringLiteral("Dachplatte")))}},
            {"removed", {str(guidOf(before, QStringLiteral("Fenster 2 (gespiegelt)")))}},
            {"changed",
             {{{"guid", str(guidOf(before, QStringLiteral("Wand Süd")))},
               {"labels", {"Volumen", "Ansichtsfläche", "Länge"}}}}},
            {"byPosition", 1}};
}

QByteArray records(const QByteArray& data)
{
    return "ISO-10303-21;\nHEADER;\nFILE_NAME('a','t',(''),(''),'p','s','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;"
           "\n" +
           data + "ENDSEC;\n";
}

namespace {

// The IFC4 house's data split once at its references, so that each copy only adds an offset.
struct CopyBody {
    std::vector<std::pair<QByteArray, qint64>> pieces; // text before a reference, its number (or -1)
    int span = 0;                                      // numbers of one copy: 1 .. span - 1
    int sitePoint = 0;
    qsizetype size = 0; // of the data written for copy 0, the site point left out when spread
};

CopyBody copyBody(const House& h, bool spread)
{
    CopyBody out;
    QByteArray body = h.m_data;
    out.span = h.m_next;
    // Spread copies each put the site's origin elsewhere: that point is written per copy, outside
    // the repeated body. placement() writes the point, then the axis, then the placement.
    out.sitePoint = h.m_site - 2;
    if (spread) {
        const QByteArray line = "#" + QByteArray::number(out.sitePoint) + "=";
        const qsizetype from = body.startsWith(line) ? 0 : body.indexOf("\n" + line) + 1;
        body.remove(from, body.indexOf('\n', from) + 1 - from);
    }
    out.size = body.size();
    static const QRegularExpression number(QStringLiteral("#(\\d+)"));
    qsizetype at = 0;
    const QString text = QString::fromLatin1(body);
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.pieces.push_back({body.mid(at, m.capturedStart() - at) + "#", m.captured(1).toLongLong()});
        at = m.capturedEnd();
    }
    out.pieces.push_back({body.mid(at), -1});
    return out;
}

// One copy of the house: entity numbers shifted by copy × span; spread, at grid place `place`
// with GlobalIds of its own, the house's "2Zarn" lead becoming `lead` and the copy number in
// four characters of the IFC alphabet.
void appendCopy(QByteArray& out, const CopyBody& body, qint64 copy, bool spread, qint64 place, qint64 columns,
                double width, double depth, char lead)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    const qint64 offset = copy * body.span;
    const qsizetype start = out.size();
    if (spread)
        out += QStringLiteral("#%1=IFCCARTESIANPOINT((%2,%3,0.));\n")
                   .arg(body.sitePoint + offset)
                   .arg(real(double(place % columns) * (width + 2.0)), real(double(place / columns) * (depth + 2.0)))
                   .toLatin1();
    for (const auto& [before, id] : body.pieces) {
        out += before;
        if (id >= 0)
            out += QByteArray::number(id + offset);
    }
    if (spread) {
        QByteArray code = "'";
        code += lead;
        for (int i = 3; i >= 0; --i)
            code += alphabet[(copy >> (6 * i)) & 63];
        QByteArray tail = out.mid(start);
        tail.replace("'2Zarn", code);
        out.truncate(start);
        out += tail;
    }
}

// The large model of copies of the IFC4 house; `later` gives its next version, copy by copy:
// every third with GlobalIds of its own, every twentieth with a longer wall, one in twenty gone
// and as many new ones after the last.
QByteArray grossOf(qint64 bytes, bool spread, bool later)
{
    const House h = build4();
    const QByteArray head = h.bytes(QStringLiteral("IFC4"));
    const qsizetype dataAt = head.indexOf("DATA;\n") + 6;
    const CopyBody body = copyBody(h, spread);
    const CopyBody longer = copyBody(build4(Changes{true, false, false, false}), spread);
    const qsizetype bodySize = std::max<qsizetype>(1, body.size);

    // The grid: the house's plan extent and 2 m between neighbours, about as many columns as rows.
    double width = 0, depth = 0;
    for (const Element& e : h.m_elements)
        if (e.box) {
            width = std::max(width, (*e.box)[3]);
            depth = std::max(depth, (*e.box)[4]);
        }
    const qint64 estimate = std::max<qint64>(1, (bytes - dataAt + bodySize - 1) / bodySize);
    const qint64 columns = std::max<qint64>(1, qint64(std::ceil(std::sqrt(double(estimate)))));

    QByteArray out = head.left(dataAt);
    if (!later) {
        out.reserve(bytes + head.size());
        for (qint64 copy = 0; out.size() < bytes || copy == 0; ++copy)
            appendCopy(out, body, copy, spread, copy, columns, width, depth, '3');
        return out + "ENDSEC;\nEND-ISO-10303-21;\n";
    }
    // As many copies as the first version has, counted the same way.
    qint64 copies = 0;
    {
        QByteArray scratch;
        for (qint64 size = out.size(); size < bytes || copies == 0; ++copies) {
            scratch.clear();
            appendCopy(scratch, body, copies, spread, copies, columns, width, depth, '3');
            size += scratch.size();
        }
    }
    out.reserve(bytes + head.size() + bytes / 20);
    const qint64 added = copies / 20;
    for (qint64 copy = 0; copy < copies + added; ++copy) {
        const bool old = copy < copies;
        if (old && copy % 20 == 10)
            continue;
        const CopyBody& which = old && copy % 20 == 5 ? longer : body;
        appendCopy(out, which, copy, spread, copy, columns, width, depth, old && copy % 3 == 0 ? '1' : '3');
    }
    return out + "ENDSEC;\nEND-ISO-10303-21;\n";
}

} // namespace

QByteArray gross(qint64 bytes, bool spread)
{
    return grossOf(bytes, spread, false);
}

QByteArray grossVariant(qint64 bytes)
{
    return grossOf(bytes, true, true);
}

namespace {

// The STEP text of a dense model, written as exporters of detailed models do: one record per
// point, loop, bound and face, numbers with up to three decimals.
class DenseWriter {
public:
    // The pieces one after another (appended, not added, which GCC 12 misreads as overlapping).
    template <class... Parts> static std::string cat(const Parts&... parts)
    {
        std::string text;
        (text.append(std::string_view(parts)), ...);
        return text;
    }
    int add(std::string_view type, std::string_view args)
    {
        const int id = m_next++;
        m_out += '#';
        m_out += std::to_string(id);
        m_out += '=';
        m_out += type;
        m_out += '(';
        m_out += args;
        m_out += ");\n";
        return id;
    }
    static std::string num(double v)
    {
        char buffer[32];
        const auto done =
            std::to_chars(buffer, buffer + sizeof buffer, std::round(v * 1000) / 1000, std::chars_format::fixed, 3);
        std::string text(buffer, done.ptr);
        while (text.back() == '0')
            text.pop_back();
        return text;
    }
    static std::string ref(int id) { return cat("#", std::to_string(id)); }
    static std::string refs(const std::vector<int>& ids)
    {
        std::string text = "(";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            text += i ? ",#" : "#";
            text += std::to_string(ids[i]);
        }
        text += ')';
        return text;
    }
    int point(double x, double y, double z)
    {
        return add("IFCCARTESIANPOINT", cat("(", num(x), ",", num(y), ",", num(z), ")"));
    }
    std::size_t size() const { return m_out.size(); }
    std::string& text() { return m_out; }

private:
    std::string m_out;
    int m_next = 1;
};

std::string denseGuid(int n)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string g = "'3Dense";
    for (int i = 0, v = n; i < 15; ++i, v /= 64)
        g += alphabet[v % 64];
    g += '\'';
    return g;
}

} // namespace

QByteArray dense(qint64 bytes)
{
    DenseWriter w;
    const auto C = [](const auto&... parts) { return DenseWriter::cat(parts...); };
    const auto R = [](int id) { return DenseWriter::ref(id); };
    w.text().reserve(std::size_t(bytes) + 4096);
    const int mm = w.add("IFCSIUNIT", "*,.LENGTHUNIT.,.MILLI.,.METRE.");
    const int units = w.add("IFCUNITASSIGNMENT", DenseWriter::refs({mm}));
    const int origin = w.add("IFCAXIS2PLACEMENT3D", C(R(w.point(0, 0, 0)), ",$,$"));
    const int context = w.add("IFCGEOMETRICREPRESENTATIONCONTEXT", C("$,'Model',3,1.E-05,", R(origin), ",$"));
    const int project = w.add("IFCPROJECT", C(denseGuid(0), ",$,'Dicht',$,$,$,$,(", R(context), "),", R(units)));
    const int storeyPlace = w.add("IFCLOCALPLACEMENT", C("$,", R(origin)));
    const int storey = w.add("IFCBUILDINGSTOREY", C(denseGuid(1), ",$,'EG',$,$,", R(storeyPlace), ",$,$,.ELEMENT.,0."));
    w.add("IFCRELAGGREGATES", C(denseGuid(2), ",$,$,$,", R(project), ",", DenseWriter::refs({storey})));
    std::vector<int> products;
    // Faceted breps (boxes of 6 × 6 quads a side) and triangulated face sets (wavy tiles of 40 × 40
    // cells) in turn, on a grid of 3 m.
    for (int n = 0; w.size() < std::size_t(bytes) || n == 0; ++n) {
        const double x0 = 3000.0 * (n % 300), y0 = 3000.0 * (n / 300);
        int item = 0;
        const char* type = "";
        if (n % 2 == 0) {
            constexpr int k = 6;
            const double size = 600 + 10 * (n % 7);
            std::vector<int> faces;
            // Each side its own grid of points: u, v along the side, the side's corner and axes.
            const std::array<std::array<double, 9>, 6> sides{{{0, 0, 0, 0, 1, 0, 1, 0, 0},
                                                              {0, 0, 1, 1, 0, 0, 0, 1, 0},
                                                              {0, 0, 0, 1, 0, 0, 0, 0, 1},
                                                              {0, 1, 0, 0, 0, 1, 1, 0, 0},
                                                              {0, 0, 0, 0, 0, 1, 0, 1, 0},
                                                              {1, 0, 0, 0, 1, 0, 0, 0, 1}}};
            for (const auto& side : sides) {
                std::vector<int> grid;
                for (int i = 0; i <= k; ++i)
                    for (int j = 0; j <= k; ++j) {
                        const double u = double(i) / k, v = double(j) / k;
                        grid.push_back(w.point(size * (side[0] + u * side[3] + v * side[6]),
                                               size * (side[1] + u * side[4] + v * side[7]),
                                               size * (side[2] + u * side[5] + v * side[8])));
                    }
                for (int i = 0; i < k; ++i)
                    for (int j = 0; j < k; ++j) {
                        const int a = grid[std::size_t(i * (k + 1) + j)], b = grid[std::size_t((i + 1) * (k + 1) + j)];
                        const int c = grid[std::size_t((i + 1) * (k + 1) + j + 1)],
                                  d = grid[std::size_t(i * (k + 1) + j + 1)];
                        const int loop = w.add("IFCPOLYLOOP", DenseWriter::refs({a, b, c, d}));
                        const int bound = w.add("IFCFACEOUTERBOUND", C(R(loop), ",.T."));
                        faces.push_back(w.add("IFCFACE", DenseWriter::refs({bound})));
                    }
            }
            const int shell = w.add("IFCCLOSEDSHELL", DenseWriter::refs(faces));
            item = w.add("IFCFACETEDBREP", DenseWriter::ref(shell));
            type = "IFCFURNISHINGELEMENT";
        } else {
            constexpr int m = 40;
            std::string points = "(";
            for (int i = 0; i <= m; ++i)
                for (int j = 0; j <= m; ++j) {
                    const double z = 100 * std::sin(i * 0.4 + n) * std::cos(j * 0.3);
                    points += i + j ? ",(" : "(";
                    points += DenseWriter::num(60.0 * i);
                    points += ',';
                    points += DenseWriter::num(60.0 * j);
                    points += ',';
                    points += DenseWriter::num(z);
                    points += ')';
                }
            const int list = w.add("IFCCARTESIANPOINTLIST3D", C(points, "),$"));
            std::string triangles = "(";
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < m; ++j) {
                    const int a = i * (m + 1) + j + 1, b = a + m + 1;
                    for (const std::array<int, 3>& t : {std::array<int, 3>{a, b, b + 1}, {a, b + 1, a + 1}}) {
                        triangles += triangles.size() > 1 ? ",(" : "(";
                        triangles += std::to_string(t[0]);
                        triangles += ',';
                        triangles += std::to_string(t[1]);
                        triangles += ',';
                        triangles += std::to_string(t[2]);
                        triangles += ')';
                    }
                }
            item = w.add("IFCTRIANGULATEDFACESET", C(R(list), ",$,.F.,", triangles, "),$"));
            type = "IFCCOVERING";
        }
        const int rep = w.add("IFCSHAPEREPRESENTATION", C(R(context), ",'Body','Brep',", DenseWriter::refs({item})));
        const int shape = w.add("IFCPRODUCTDEFINITIONSHAPE", C("$,$,", DenseWriter::refs({rep})));
        const int place = w.add("IFCAXIS2PLACEMENT3D", C(R(w.point(x0, y0, 0)), ",$,$"));
        const int local = w.add("IFCLOCALPLACEMENT", C(R(storeyPlace), ",", R(place)));
        products.push_back(w.add(type, C(denseGuid(n + 10), ",$,'Teil',$,$,", R(local), ",", R(shape), ",$,$")));
    }
    w.add("IFCRELCONTAINEDINSPATIALSTRUCTURE", C(denseGuid(3), ",$,$,$,", DenseWriter::refs(products), ",", R(storey)));
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [DesignTransferView]'),'2;1');\n"
           "FILE_NAME('dicht.ifc','2026-03-02T10:00:00',('Zarnova'),('Zarnova'),'Zarnova STEP 1',"
           "'Zarnova Testmodell 1.0','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n" +
           QByteArray::fromStdString(w.text()) + "ENDSEC;\nEND-ISO-10303-21;\n";
}

ordered_json truth()
{
    return {{"haus_ifc2x3.ifc", truthOf(build2x3(), QStringLiteral("IFC2X3"))},
            {"haus_ifc4.ifc", truthOf(build4(), QStringLiteral("IFC4"))}};
}

QStringList writeAll(const QString& dir, qint64 grossBytes, qint64 denseBytes, bool spread, bool variant)
{
    QStringList names{QStringLiteral("haus_ifc2x3.ifc"), QStringLiteral("haus_ifc4.ifc")};
    save(dir + QStringLiteral("/haus_ifc2x3.ifc"), house2x3());
    save(dir + QStringLiteral("/haus_ifc4.ifc"), house4());
    ordered_json known = truth();
    if (variant) {
        save(dir + QStringLiteral("/haus_ifc4_v2.ifc"), house4Variant());
        names.append(QStringLiteral("haus_ifc4_v2.ifc"));
        known["haus_ifc4_v2.ifc"] = {{"compare", variantCompare()}};
    }
    save(dir + QStringLiteral("/truth.json"), ZarnJson::writeUtf8(known, ZarnJson::Style::indented));
    names.append(QStringLiteral("truth.json"));
    if (grossBytes > 0) {
        save(dir + QStringLiteral("/gross.ifc"), gross(grossBytes, spread));
        names.append(QStringLiteral("gross.ifc"));
        if (variant && spread) {
            save(dir + QStringLiteral("/gross_v2.ifc"), grossVariant(grossBytes));
            names.append(QStringLiteral("gross_v2.ifc"));
        }
    }
    if (denseBytes > 0) {
        save(dir + QStringLiteral("/dicht.ifc"), dense(denseBytes));
        names.append(QStringLiteral("dicht.ifc"));
    }
    return names;
}

namespace {

// A unit square standing in the viewer's x-y plane at x offset dx, as element `id`.
void addQuad(IfcMesh& mesh, std::uint32_t id, float dx, std::uint32_t color, const QString& name)
{
    const auto first = std::uint32_t(mesh.positions.size() / 3);
    mesh.positions.insert(mesh.positions.end(), {dx, 0, 0, dx + 1, 0, 0, dx + 1, 1, 0, dx, 1, 0});
    mesh.elementIds.insert(mesh.elementIds.end(), 4, float(id));
    IfcMeshElement e;
    e.guid = QStringLiteral("2Zarn%1").arg(id, 17, 10, QLatin1Char('0'));
    e.type = QStringLiteral("IFCWALL");
    e.name = name;
    e.color = color;
    e.firstIndex = mesh.indices.size();
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    e.indexCount = 6;
    e.material = QStringLiteral("Beton");
    e.quantities.volume = 1.23456;
    e.quantities.area = 2;
    e.quantities.mainArea = 1;
    e.quantities.length = 1;
    e.quantities.width = -1.23456;
    e.quantities.height = 1;
    mesh.elements.push_back(e);
    mesh.bboxMax = {dx + 1.0, 1.0, 0.0};
}

} // namespace

IfcMesh sampleMesh(const QString& kind)
{
    IfcMesh mesh;
    if (kind == u"empty")
        return mesh;
    if (kind == u"quad") {
        addQuad(mesh, 0, 0, 0xD2CEC6, QStringLiteral("Wand"));
        mesh.origin = {10, 20, 0.5};
        return mesh;
    }
    if (kind == u"two") {
        addQuad(mesh, 0, 0, 0xD2CEC6, QStringLiteral("Wand"));
        addQuad(mesh, 1, 2, 0x8899AA, QStringLiteral("Tür"));
        mesh.elements[1].openings = {1.23456};
        mesh.elements[1].center = IfcVec3{3.0004, -1.23456, 0.5};
        mesh.elements[1].storey = QStringLiteral("2ZarnStorey00000000000");
        mesh.storeys.push_back({QStringLiteral("2ZarnStorey00000000000"), QStringLiteral("EG"), 1.23456});
        IfcMeshSpace room;
        room.guid = QStringLiteral("2ZarnSpace000000000000");
        room.number = QStringLiteral("1.1");
        room.longName = QStringLiteral("Küche");
        room.footprint = {0, 0, 4, 0, 4, 5, 0, 0, 4, 5, 0, 5};
        room.bottom = 0;
        room.top = 2.5;
        mesh.spaces.push_back(room);
        mesh.origin = {10.123456, 20, 0.5};
        return mesh;
    }
    throw ZarnError(QStringLiteral("Unbekanntes Beispielnetz „%1“: empty, quad oder two.").arg(kind));
}

} // namespace IfcFixture
