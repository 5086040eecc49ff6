"""Builders of demo descriptions (brivet.xml) for the tests: a description of properties
and any further sections (description), one of a single graph with the Tides loading
screen, the music and an output node (graph_description), and its nodes, connections and
parameters."""


def description(name="Startup test", loading_shader=None, clips=(), extra=""):
    attributes = f' name="{name}"'
    if loading_shader is not None:
        attributes += f' loadingShader="{loading_shader}"'
    clip_xml = "".join(f'<clip filename="{c}" position="0"/>' for c in clips)
    return f"<brivet><properties{attributes}>{clip_xml}</properties>{extra}</brivet>"


PULSE = ('<parameter name="fPulse"><value type="spline"><clip start="0" length="100">'
         '<key time="0" interpolation="linear" value="0"/><key time="100" value="1"/>'
         '</clip></value></parameter>')


def constant(name, value):
    return f'<parameter name="{name}"><value type="constant"><constant value="{value}"/></value></parameter>'


def resource(node_id, name, kind, path):
    return f'<node id="{node_id}" type="resource" name="{name}"><file type="{kind}" path="{path}"/></node>'


def effect(node_id, name, kind, parameters=""):
    return f'<node id="{node_id}" type="effect" name="{name}"><effect type="{kind}">{parameters}</effect></node>'


def connect(source, target, slot=None):
    slot_attribute = f' slot="{slot}"' if slot else ""
    return f'<connection source="{source}" target="{target}"{slot_attribute}/>'


def graph_description(graph, clip=True):
    audio = '<audio><clip filename="music.ogg" position="0"/></audio>' if clip else ""
    return ('<?xml version="1.0" encoding="utf-8"?><brivet>'
            '<properties name="Scenes" loadingShader="shaders/loading.fx"/>'
            f'<preheat><marker>0</marker></preheat>{audio}'
            f'<compositing><graph name="scenes">{graph}'
            '<node id="99" type="output" name="screen"><output aspectRatio="16:9"/></node>'
            '</graph></compositing></brivet>')
