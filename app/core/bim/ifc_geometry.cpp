/*
 * Turns a representation item into triangles by choosing a handler from its type name. Solids,
 * shells, face sets and boxes write straight to the sink, while boolean results and mapped items
 * call `item` again one level deeper with the same sink. Two bounds hold that recursion: the depth
 * passed along and the count of visited items kept in the object. Unknown types add nothing.
 */
#include "core/bim/ifc_geometry.h"

#include "core/bim/ifc_model.h"

IfcGeometry::IfcGeometry(IfcStepFile file) : m_file(std::move(file)) {}

void IfcGeometry::useFileUnits()
{
    const IfcModelUnits units = ifcModelUnits(m_file);
    m_lengthScale = units.length;
    m_angleScale = units.planeAngle;
}

void IfcGeometry::shell(EntityRef id, const IfcTransform& transform, IfcSink& sink)
{
    if (!id)
        return;
    faces(refs(at(*m_file.args(*id), 0)), transform, sink);
}

void IfcGeometry::item(qint64 id, const IfcTransform& transform, IfcSink& sink, int depth)
{
    // Tested before counting, so items below the depth bound do not use up the item count. This
    // also ends a map that contains itself.
    if (depth >= maxItemDepth)
        return;
    if (++m_items > maxItemsPerProduct)
        throw IfcGeometryError(QStringLiteral("Die Darstellung verweist zu oft auf ihre Elemente."));
    const QString& type = m_file.typeOf(id);
    const IfcListPtr args = m_file.args(id);
    if (type == u"IFCEXTRUDEDAREASOLID" || type == u"IFCEXTRUDEDAREASOLIDTAPERED") {
        extrusion(*args, transform, sink);
    } else if (type == u"IFCREVOLVEDAREASOLID") {
        revolution(*args, transform, sink);
    } else if (type == u"IFCFACETEDBREP" || type == u"IFCFACETEDBREPWITHVOIDS") {
        shell(ref(at(*args, 0)), transform, sink);
    } else if (type == u"IFCSHELLBASEDSURFACEMODEL" || type == u"IFCFACEBASEDSURFACEMODEL") {
        for (const qint64 part : refs(at(*args, 0)))
            shell(part, transform, sink);
    } else if (type == u"IFCCLOSEDSHELL" || type == u"IFCOPENSHELL" || type == u"IFCCONNECTEDFACESET") {
        shell(id, transform, sink);
    } else if (type == u"IFCTRIANGULATEDFACESET" || type == u"IFCTRIANGULATEDIRREGULARNETWORK" ||
               type == u"IFCPOLYGONALFACESET") {
        faceSet(type, *args, transform, sink);
    } else if (type == u"IFCSWEPTDISKSOLID" || type == u"IFCSWEPTDISKSOLIDPOLYGONAL") {
        sweptDisk(*args, transform, sink);
    } else if (type == u"IFCBOOLEANCLIPPINGRESULT" || type == u"IFCBOOLEANRESULT") {
        // Only the first operand is drawn; nothing is subtracted.
        if (const EntityRef first = ref(at(*args, 1)))
            item(*first, transform, sink, depth + 1);
    } else if (type == u"IFCBLOCK") {
        // `box` expects the corner at argument 0. The null there means the origin, because the
        // block's placement already goes into the transform.
        const IfcList lengths{IfcValue(), at(*args, 1), at(*args, 2), at(*args, 3)};
        box(lengths, transform * axis3(ref(at(*args, 0))), sink);
    } else if (type == u"IFCBOUNDINGBOX") {
        box(*args, transform, sink);
    } else if (type == u"IFCMAPPEDITEM") {
        const EntityRef source = ref(at(*args, 0));
        if (!source)
            return;
        const IfcListPtr map = m_file.args(*source);
        const EntityRef mapped = ref(at(*map, 1));
        if (!mapped)
            return;
        // Read from right to left: the map's origin placement acts first, then the operator of
        // this item, then the transform from outside.
        const IfcTransform placed = transform * (operator3(ref(at(*args, 1))) * axis3(ref(at(*map, 0))));
        for (const qint64 inner : refs(at(*m_file.args(*mapped), 3)))
            item(inner, placed, sink, depth + 1);
    }
}
